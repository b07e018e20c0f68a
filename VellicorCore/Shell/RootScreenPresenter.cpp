/*
 * Derives what the main window shows from a snapshot: phase, title, sidebar texts, banners and the
 * contents of the workflow sheets. The functions work on their arguments and keep nothing between
 * calls except the constant sidebar table. selectedWorkflow() underlies the title and the rename
 * and delete checks. The two current-message functions together with isZoteroMessage() decide
 * whether a text opens the banner area or becomes the inline line of the database page.
 */
#include "Shell/RootScreenPresenter.h"

#include "State/PipelineStoreState.h"

#include "Domain/WorkflowRules.h"
#include "Shell/AppShellController.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceTheme.h"
#include "State/MessagesConcern.h"

#include <algorithm>

namespace vellicor {

namespace {

// An absent banner stays absent (not an empty text).
std::optional<QString> optionalViewText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return viewText(*text);
}

} // namespace

// The order matters: loading wins over everything else. The account section is let through while
// the guide is still presented, so choosing it gives mainNavigation, and leaving it brings the
// guide back as long as onboardingPresented is set.
RootPhase RootScreenPresenter::phase(const RootSnapshot& snapshot) {
    if (snapshot.isBootstrappingApp) {
        return RootPhase::loading;
    }
    if (snapshot.onboardingPresented && snapshot.selectedSection != SidebarSection::account) {
        return RootPhase::onboarding;
    }
    return RootPhase::mainNavigation;
}

QString RootScreenPresenter::sectionTitle(SidebarSection section) {
    return viewText(sidebarSectionTitle(section));
}

QString RootScreenPresenter::sectionSymbol(SidebarSection section) {
    return viewText(sidebarSectionSymbolName(section));
}

QString RootScreenPresenter::windowTitle(const RootSnapshot& snapshot) {
    if (phase(snapshot) != RootPhase::mainNavigation) {
        return QString::fromLatin1(AppShellController::productName);
    }
    const auto* workflow = selectedWorkflow(snapshot);
    // The generic word stands in when nothing is selected or the selected ID is not in the list,
    // so the title never begins with the separator.
    const QString workflowName = workflow ? viewText(workflow->name) : QStringLiteral("工作流");
    return workflowName + QStringLiteral(" / ") + sectionTitle(snapshot.selectedSection);
}

// The result points into `snapshot` and is valid only as long as that snapshot lives and its list
// is unchanged. It is null both without a selection and when the selected ID matches no record.
const WorkflowRecord* RootScreenPresenter::selectedWorkflow(const RootSnapshot& snapshot) {
    const auto& id = snapshot.workflows.selectedWorkflowID;
    if (!id) {
        return nullptr;
    }
    const auto& workflows = snapshot.workflows.workflows;
    const auto found = std::find_if(workflows.begin(), workflows.end(),
                                    [&](const WorkflowRecord& workflow) { return workflow.id == *id; });
    return found == workflows.end() ? nullptr : &*found;
}

bool RootScreenPresenter::isPipelineBusy(const RootSnapshot& snapshot) {
    return pipelineBusy(snapshot);
}

// The first matching reason wins, so a workflow that is being saved while a run is busy reports
// the saving. An empty result means deletion is allowed; the same text also serves as the menu's
// tooltip.
std::optional<QString> RootScreenPresenter::workflowDeletionUnavailableReason(const RootSnapshot& snapshot) {
    if (!selectedWorkflow(snapshot)) {
        return QStringLiteral("当前没有可删除的工作流。");
    }
    if (snapshot.workflows.isLoadingWorkflowDeletionPreview) {
        return QStringLiteral("正在准备删除确认信息，请稍后。");
    }
    if (snapshot.workflows.isDeletingWorkflow) {
        return QStringLiteral("工作流删除中，请稍后。");
    }
    if (snapshot.workflows.isSaving) {
        return QStringLiteral("工作流保存中，请稍后再删除。");
    }
    if (isPipelineBusy(snapshot)) {
        return QStringLiteral("当前工作流正在运行任务，请等待任务结束后再删除。");
    }
    if (snapshot.isSyncingZoteroLibrary) {
        return QStringLiteral("当前正在同步 Zotero，请稍后再删除。");
    }
    return std::nullopt;
}

bool RootScreenPresenter::canDeleteSelectedWorkflow(const RootSnapshot& snapshot) {
    return selectedWorkflow(snapshot) != nullptr && !workflowDeletionUnavailableReason(snapshot);
}

// Falls back to the first workflow for display only. The state is not changed, so
// selectedWorkflow() still returns null in that case.
QString RootScreenPresenter::pickerSelection(const RootSnapshot& snapshot) {
    if (snapshot.workflows.selectedWorkflowID) {
        return viewText(*snapshot.workflows.selectedWorkflowID);
    }
    if (!snapshot.workflows.workflows.empty()) {
        return viewText(snapshot.workflows.workflows.front().id);
    }
    return {};
}

QString RootScreenPresenter::managementMenuToolTip(const RootSnapshot& snapshot) {
    return workflowDeletionUnavailableReason(snapshot).value_or(QStringLiteral("管理工作流"));
}

QString RootScreenPresenter::workflowCountCaption(const RootSnapshot& snapshot) {
    // Each arg() call fills the lowest-numbered marker left, so the current count must come before
    // the limit.
    return QStringLiteral("已创建 %1 / %2 个工作流")
        .arg(static_cast<qlonglong>(snapshot.workflows.workflows.size()))
        .arg(static_cast<qlonglong>(workflowLimit));
}

bool RootScreenPresenter::canRenameWorkflow(const RootSnapshot& snapshot) {
    return selectedWorkflow(snapshot) != nullptr;
}

bool RootScreenPresenter::newWorkflowHitsLimit(const RootSnapshot& snapshot) {
    // Uses >= so that a list already longer than the limit counts as full too.
    return snapshot.workflows.workflows.size() >= workflowLimit;
}

// Built on the first call and kept for the life of the program, so callers may hold the reference.
// The account section is in neither group.
const std::vector<RootScreenPresenter::SidebarGroup>& RootScreenPresenter::sidebarGroups() {
    static const std::vector<SidebarGroup> groups{
        {QStringLiteral("工作台"),
         {SidebarSection::dashboard, SidebarSection::database, SidebarSection::history}},
        {QStringLiteral("工作流配置"),
         {SidebarSection::journals, SidebarSection::research, SidebarSection::model,
          SidebarSection::outputs}},
    };
    return groups;
}

// Takes the same selected ID as currentErrorMessage(), so status and error are looked up for the
// same workflow.
std::optional<QString> RootScreenPresenter::currentStatusMessage(const RootSnapshot& snapshot) {
    return optionalViewText(MessagesConcern::currentBannerMessage(
        snapshot.messages.workflowStatusMessagesByID, snapshot.messages.globalStatusMessage,
        snapshot.workflows.selectedWorkflowID));
}

std::optional<QString> RootScreenPresenter::currentErrorMessage(const RootSnapshot& snapshot) {
    return optionalViewText(MessagesConcern::currentBannerMessage(snapshot.messages.workflowErrorMessagesByID,
                                                                  snapshot.messages.globalErrorMessage,
                                                                  snapshot.workflows.selectedWorkflowID));
}

bool RootScreenPresenter::isZoteroMessage(const QString& message) {
    // The match is on the wording alone, in any letter case. A message that stops mentioning the
    // word moves from the inline line to the banner area.
    return message.contains(QStringLiteral("zotero"), Qt::CaseInsensitive);
}

bool RootScreenPresenter::showsGlobalSuccessStatus(const RootSnapshot& snapshot) {
    return snapshot.selectedSection != SidebarSection::research &&
           snapshot.selectedSection != SidebarSection::history;
}

// One message that does not mention Zotero is enough to open the area. The section limits only the
// status: on the history page a plain status does not open it, but a plain error does.
bool RootScreenPresenter::shouldShowGlobalStatusBanner(const RootSnapshot& snapshot) {
    const auto status = currentStatusMessage(snapshot);
    if (showsGlobalSuccessStatus(snapshot) && status && !isZoteroMessage(*status)) {
        return true;
    }
    const auto error = currentErrorMessage(snapshot);
    return error && !isZoteroMessage(*error);
}

// The status comes before the error, and the frame lists banners top to bottom. The Zotero test is
// made only for opening the area: with a plain status and a Zotero error on the dashboard, both
// are listed.
std::vector<StatusBanner> RootScreenPresenter::statusBanners(const RootSnapshot& snapshot) {
    std::vector<StatusBanner> banners;
    if (!shouldShowGlobalStatusBanner(snapshot)) {
        return banners;
    }
    // Success texts are the state's own sentences and are shown as written;
    // only failures go through the error mapper.
    if (const auto status = currentStatusMessage(snapshot); status && showsGlobalSuccessStatus(snapshot)) {
        banners.push_back({*status, false});
    }
    if (const auto error = currentErrorMessage(snapshot)) {
        banners.push_back({UserFacingMessage::error(*error), true});
    }
    return banners;
}

std::optional<InlineStatusMessage> RootScreenPresenter::inlineZoteroStatus(const RootSnapshot& snapshot) {
    if (snapshot.selectedSection != SidebarSection::database) {
        return std::nullopt;
    }
    // The error is tried first, so it hides a Zotero status present at the same time. The test
    // reads the raw text, before the error mapper can reword it.
    if (const auto error = currentErrorMessage(snapshot); error && isZoteroMessage(*error)) {
        return InlineStatusMessage{UserFacingMessage::error(*error), WorkspaceTheme::red().withOpacity(0.12),
                                   WorkspaceTheme::red().withOpacity(0.30), true};
    }
    if (const auto status = currentStatusMessage(snapshot); status && isZoteroMessage(*status)) {
        return InlineStatusMessage{*status, WorkspaceTheme::green().withOpacity(0.12),
                                   WorkspaceTheme::green().withOpacity(0.30), false};
    }
    return std::nullopt;
}

bool RootScreenPresenter::isBlankName(const QString& name) {
    // Only the test trims: a name of three spaces counts as blank, while the form keeps the text
    // as typed.
    return name.trimmed().isEmpty();
}

WorkflowEditorForm RootScreenPresenter::createForm(const RootSnapshot& snapshot) {
    WorkflowEditorForm form;
    form.title = QStringLiteral("新建工作流");
    form.name = viewText(snapshot.workflows.createWorkflowName);
    // The button's text follows isSaving alone, while its disabled state below also follows
    // isCreatingWorkflow. Between the two flags the button can be disabled and still carry its
    // normal title.
    form.actionTitle = snapshot.workflows.isSaving ? QStringLiteral("创建中...") : QStringLiteral("创建");
    const bool atLimit = newWorkflowHitsLimit(snapshot);
    if (atLimit) {
        form.helperText = viewText(WorkflowRules::limitMessage);
    }
    form.actionDisabled = snapshot.workflows.isSaving || snapshot.workflows.isCreatingWorkflow ||
                          isBlankName(form.name) || atLimit;
    return form;
}

// There is no limit check here, because renaming adds no workflow.
WorkflowEditorForm RootScreenPresenter::renameForm(const RootSnapshot& snapshot) {
    WorkflowEditorForm form;
    form.title = QStringLiteral("重命名工作流");
    form.name = viewText(snapshot.workflows.renameWorkflowName);
    form.actionTitle = snapshot.workflows.isSaving ? QStringLiteral("保存中...") : QStringLiteral("保存");
    form.actionDisabled =
        snapshot.workflows.isSaving || snapshot.workflows.isRenamingWorkflow || isBlankName(form.name);
    return form;
}

WorkflowDeletionSheetContent RootScreenPresenter::deletionSheet(const RootSnapshot& snapshot) {
    WorkflowDeletionSheetContent content;
    const auto& preview = snapshot.workflows.workflowDeletionPreview;
    // Without a preview the default content goes back, and hasPreview is set only past this point.
    if (!preview) {
        return content;
    }
    const auto number = [](std::int64_t value) { return QString::number(static_cast<qlonglong>(value)); };
    content.hasPreview = true;
    // The name is the only argument, so a percent marker inside it is not replaced by a later
    // arg() call.
    content.headline =
        QStringLiteral("将删除“%1”的文献、报告与运行记录。").arg(viewText(preview->workflowName));
    content.rows.push_back({QStringLiteral("工作流设置"),
                            number(preview->journalSourceCount) + QStringLiteral(" 条订阅、") +
                                number(preview->llmProfileCount) + QStringLiteral(" 条模型链、") +
                                number(preview->outputConfigCount) + QStringLiteral(" 条输出配置")});
    content.rows.push_back(
        {QStringLiteral("数据库内容"), number(preview->paperCount) + QStringLiteral(" 篇论文、") +
                                           number(preview->reportCount) + QStringLiteral(" 份报告、") +
                                           number(preview->runCount) + QStringLiteral(" 条运行记录")});
    content.rows.push_back(
        {QStringLiteral("内部缓存"), number(preview->cachedPDFCount) + QStringLiteral(" 个全文 PDF 缓存")});
    // One count above zero shows the row with both numbers: 0 saves and 3 syncs still list the 0.
    if (preview->zoteroSaveCount > 0 || preview->zoteroSyncCount > 0) {
        content.rows.push_back({QStringLiteral("Zotero 关联记录"),
                                number(preview->zoteroSaveCount) + QStringLiteral(" 条收藏记录、") +
                                    number(preview->zoteroSyncCount) + QStringLiteral(" 条同步记录")});
    }
    // This assignment replaces the whole list, so the line for the last workflow must be appended
    // after it.
    content.keptLines = {
        QStringLiteral("全局设置与全局凭证（如 API Key、Notion Token、Zotero API Key）。"),
        QStringLiteral("外部输出文件，包括 PDF 报告、Markdown 文件等。"),
        QStringLiteral("已经保存到 Zotero、Notion 或其他外部位置的副本。"),
        QStringLiteral(
            "如果你想保留文献到 Zotero，可以先在数据库页完成保存；删除工作流不会回删 Zotero 里的条目。"),
    };
    // The workflow to be deleted is still in the list, so a size of 1 means that none would
    // remain.
    if (snapshot.workflows.workflows.size() < 2) {
        content.keptLines.push_back(
            QStringLiteral("这是最后一个工作流。删除后系统会自动新建一个空白工作流，方便继续使用应用。"));
    }
    content.confirmTitle =
        snapshot.workflows.isDeletingWorkflow ? QStringLiteral("删除中...") : QStringLiteral("确认删除");
    // The button stays disabled while the deletion runs, so it cannot be confirmed a second time
    // from this sheet.
    content.confirmEnabled = !snapshot.workflows.isDeletingWorkflow;
    return content;
}

} // namespace vellicor
