#pragma once

#include <cstddef>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class AppModel;
class WorkflowAutosave;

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

    WorkflowLifecycle(AppModel& model, WorkflowAutosave& autosave)
        : m_model(model)
        , m_autosave(autosave) {}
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

private:
    // Cancels the workflow's background prefetch and Zotero sync and waits
    // until both have ended.
    QCoro::Task<> endBackgroundWork(std::string workflowID);

    AppModel& m_model;
    WorkflowAutosave& m_autosave;
};

} // namespace vellicor
