#pragma once

#include "Domain/AppSettings.h"
#include "Domain/WorkflowRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class DerivedState;
class LoadedDataConcern;
class ModelEditorConcern;
class NavigationConcern;
class OutputsConcern;
class ResearchConcern;
class ResearchProfileEditing;
class StateContext;
class StateReload;
class StoredCredentials;
class WorkflowAutosave;
class WorkflowPersist;
struct BackgroundWork;
struct LaunchHooks;

// Which workflows exist and which one is selected: switching, creating,
// renaming, the two-stage deletion with its preview, and the end of the
// first-run guide. The selection lives
// in the settings row, so each change writes the settings and then reloads
// the state. None throws; outcomes go to the banners. Owned by AppModel;
// main thread only.
class WorkflowLifecycle {
public:
    // At most this many workflows exist; the database refuses one more too.
    static constexpr std::size_t workflowLimit = 7;
    // The refusal at the limit; the main window recognises it to show its limit alert.
    static constexpr const char* workflowLimitMessage = "Attention is all your need";

    struct Parts {
        StateContext& context;
        LoadedDataConcern& loadedData;
        NavigationConcern& navigation;
        const ResearchConcern& research;
        const ModelEditorConcern& modelEditor;
        const OutputsConcern& outputs;
        const DerivedState& derived;
        BackgroundWork& backgroundWork;
        ResearchProfileEditing& researchEditing;
        StoredCredentials& credentials;
        WorkflowPersist& persist;
        WorkflowAutosave& autosave;
        StateReload& reload;
        const LaunchHooks& hooks;
    };

    explicit WorkflowLifecycle(Parts parts)
        : m_parts(parts) {}
    WorkflowLifecycle(const WorkflowLifecycle&) = delete;
    WorkflowLifecycle& operator=(const WorkflowLifecycle&) = delete;

    // Selects the workflow in a task of its own and returns at once: pending
    // edits are written to the workflow they belong to, the selection is
    // stored and the state reloaded. Nothing happens for the selected one.
    void switchWorkflow(std::string workflowID);
    // The task switchWorkflow starts, for callers that wait for it.
    QCoro::Task<> switchWorkflowNow(std::string workflowID);

    // Creates a workflow named by the create sheet (trimmed), selects it and
    // shows the journals page; refused at the limit or for a blank name.
    QCoro::Task<> createWorkflow();
    // Renames the selected workflow to the rename sheet's name (trimmed).
    QCoro::Task<> renameCurrentWorkflow();

    // Reads what deleting the selected workflow would remove and opens the
    // deletion sheet with it, unless the selection changed meanwhile.
    QCoro::Task<> presentDeleteCurrentWorkflow();
    void dismissDeleteWorkflowSheet();
    // Deletes the selected workflow after its pending edits were written and
    // its background work ended, removes its cached PDFs (only inside its own
    // cache folder), keeps at least one workflow ("默认工作流") and selects
    // the remaining one.
    QCoro::Task<> deleteCurrentWorkflow();

    // Adds a research topic still typed in the first-run guide before it
    // ends. True when nothing is typed or the topic was added; false, with
    // "还不能完成引导：" and the reason in the error banner, otherwise.
    bool preparePendingResearchTopicForOnboardingCompletion();
    // Ends the first-run guide: a typed model key and a typed Notion token
    // are stored first (stopping, with nothing saved, when either leaves an
    // error banner), then the whole workflow is saved with onboarding
    // marked completed, which closes the guide. `isSaving` covers the save;
    // a failure stays in the error banner and the guide stays open. A topic
    // still typed makes the save fail unless `allowPendingResearchTopicDraft`.
    QCoro::Task<> finishOnboarding(bool allowPendingResearchTopicDraft);
    // The guide's finish button: adds a typed research topic first (a
    // refusal stops here with its banner), then finishOnboarding. Nothing
    // while a save runs.
    QCoro::Task<> finishGuide();
    // The guide's skip buttons: finishOnboarding as the workflow stands, a
    // typed topic left out. Nothing while a save runs.
    QCoro::Task<> skipGuide();

private:
    // Cancels the workflow's background prefetch and Zotero sync and waits
    // until both have ended.
    QCoro::Task<> endBackgroundWork(std::string workflowID);

    // What deleting a workflow came to.
    struct Deletion {
        std::string name;
        std::vector<std::string> leftBehind;
        std::vector<WorkflowRecord> workflows;
        std::optional<std::string> nextSelection;
    };
    // Deletes the workflow with its cached PDFs and stores the next selection.
    QCoro::Task<Deletion> removeWorkflow(std::string workflowID);
    // Creates the workflow and stores it as the selection.
    QCoro::Task<WorkflowRecord> createAndSelect(std::string name);
    // Renames the workflow; the stored workflows afterwards.
    QCoro::Task<std::vector<WorkflowRecord>> renameStored(std::string workflowID, std::string name);
    // Writes the settings with `selectedWorkflowID` and publishes them as loaded.
    QCoro::Task<> storeSelectedWorkflow(std::optional<std::string> selectedWorkflowID);
    void publishRenamed(const std::string& workflowID, std::vector<WorkflowRecord> workflows);
    // Refuses with the reason of the moment; true when the selected
    // workflow may be deleted.
    bool workflowDeletionAllowed() const;

    Parts m_parts;
};

} // namespace vellicor
