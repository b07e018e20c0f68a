#pragma once

#include "Domain/SidebarSection.h"
#include "Domain/WorkflowRecord.h"
#include "Shell/InlineStatusMessage.h"
#include "Shell/RootPhase.h"
#include "Shell/RootSnapshot.h"
#include "Shell/StatusBanner.h"
#include "Shell/WorkflowDeletionSheetContent.h"
#include "Shell/WorkflowEditorForm.h"

#include <cstddef>
#include <optional>
#include <vector>

#include <QString>

namespace vellicor {

// The rules of the main window's frame, worked out from a snapshot of the
// state: which phase fills the window, the window title, the sidebar's
// workflow block and management menu, the banner area and the inline
// Zotero line, and what the workflow sheets show. Pure; the widgets only
// draw what these answer.
class RootScreenPresenter {
public:
    RootScreenPresenter() = delete;

    static constexpr std::size_t workflowLimit = 7;

    struct SidebarGroup {
        QString title;
        std::vector<SidebarSection> sections;
    };

    // --- Phase and title ---------------------------------------------------------------
    // Loading while the state starts; the guide while it is presented,
    // unless the account page is chosen; otherwise the pages.
    static RootPhase phase(const RootSnapshot& snapshot);
    // The pages' title "{workflow} / {page}", "工作流" standing in for a
    // missing workflow; while loading and while the guide is shown the
    // window is named after the program alone ("Mosswick"): no page shows
    // then.
    static QString windowTitle(const RootSnapshot& snapshot);
    static QString sectionTitle(SidebarSection section);
    static QString sectionSymbol(SidebarSection section);

    // --- Workflows ---------------------------------------------------------------------
    // The listed workflow whose id is the selected one.
    static const WorkflowRecord* selectedWorkflow(const RootSnapshot& snapshot);
    // A fetch, a report or a retry runs (these flags are global).
    static bool isPipelineBusy(const RootSnapshot& snapshot);
    // Why the selected workflow cannot be deleted now; nothing when it can.
    static std::optional<QString> workflowDeletionUnavailableReason(const RootSnapshot& snapshot);
    static bool canDeleteSelectedWorkflow(const RootSnapshot& snapshot);
    // The id the picker shows: the selection, else the first workflow, else "".
    static QString pickerSelection(const RootSnapshot& snapshot);
    static QString managementMenuToolTip(const RootSnapshot& snapshot);
    static QString workflowCountCaption(const RootSnapshot& snapshot);
    static bool canRenameWorkflow(const RootSnapshot& snapshot);
    // "新建工作流" shows the limit alert instead of the create sheet.
    static bool newWorkflowHitsLimit(const RootSnapshot& snapshot);
    // The page list: "工作台" then "工作流配置".
    static const std::vector<SidebarGroup>& sidebarGroups();

    // --- Banners -----------------------------------------------------------------------
    static std::optional<QString> currentStatusMessage(const RootSnapshot& snapshot);
    static std::optional<QString> currentErrorMessage(const RootSnapshot& snapshot);
    // The word "zotero" in any case anywhere in the text.
    static bool isZoteroMessage(const QString& message);
    // Status messages are not shown above the report settings and history pages.
    static bool showsGlobalSuccessStatus(const RootSnapshot& snapshot);
    // Whether the banner area opens; a message about Zotero alone does not open it.
    static bool shouldShowGlobalStatusBanner(const RootSnapshot& snapshot);
    // The area's banners, success above error; empty while the area is closed.
    static std::vector<StatusBanner> statusBanners(const RootSnapshot& snapshot);
    // The Zotero line of the paper database page; the error wins over the status.
    static std::optional<InlineStatusMessage> inlineZoteroStatus(const RootSnapshot& snapshot);

    // --- Workflow sheets ---------------------------------------------------------------
    static WorkflowEditorForm createForm(const RootSnapshot& snapshot);
    static WorkflowEditorForm renameForm(const RootSnapshot& snapshot);
    static WorkflowDeletionSheetContent deletionSheet(const RootSnapshot& snapshot);
    // Trimmed of white space and line breaks at both ends, nothing is left.
    static bool isBlankName(const QString& name);
};

} // namespace vellicor
