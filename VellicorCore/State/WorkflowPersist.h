#pragma once

#include <qcoro/qcorotask.h>

namespace vellicor {

class AppModel;

// How a save of the selected workflow goes on after writing it.
struct WorkflowPersistOptions {
    // The settings record onboarding as completed and the first-run guide closes.
    bool markOnboardingCompleted = false;
    // The whole state is read again afterwards; otherwise only the loaded
    // configuration is replaced by what was written.
    bool reloadAfterSave = false;
    bool restartScheduler = false;
    // The error banner is cleared and "设置已保存。" (or the moved report time) shown.
    bool showSavedMessage = false;
    // A research topic typed but not added does not stop the save; it is ignored.
    bool allowPendingResearchTopicDraft = false;

    bool operator==(const WorkflowPersistOptions&) const = default;
};

// Turns the editors of the selected workflow into its stored configuration:
// every editor is read, checked and normalised, the whole configuration is
// written in one transaction and the settings after it. Owned by AppModel;
// main thread only.
class WorkflowPersist {
public:
    explicit WorkflowPersist(AppModel& model)
        : m_model(model) {}
    WorkflowPersist(const WorkflowPersist&) = delete;
    WorkflowPersist& operator=(const WorkflowPersist&) = delete;

    // Writes the editors' values under the selected workflow's id. Throws
    // AppError::configuration "当前没有可保存的工作流。" when nothing is
    // selected, nothing is loaded or the loaded configuration belongs to
    // another workflow (nothing is written then), the draft message when a
    // typed research topic was not added and the options do not allow it,
    // and passes on the subscription rules' and the database's failures.
    // When the login item cannot be changed, the rest is still saved (the
    // stored setting keeps the choice) and the login item's failure is
    // thrown at the end. Sets no banner beyond the saved message; the editors keep every value
    // typed. The report structures and a moved report time stay corrected
    // in the editors even when a later step fails.
    QCoro::Task<> persistCurrentWorkflow(WorkflowPersistOptions options);

    // The explicit save: takes the pending autosave away (this save writes
    // everything), saves with reload, scheduler restart and the saved
    // message, and reports a failure as the error message. Never throws.
    QCoro::Task<> saveCurrentWorkflow(bool markOnboardingCompleted);

    // The options of each caller.
    static WorkflowPersistOptions explicitSaveOptions(bool markOnboardingCompleted);
    static WorkflowPersistOptions autosaveOptions();
    static WorkflowPersistOptions beforeRunOptions();

    // Restarts the minute scheduler on the stored workflows, without an
    // immediate run, when the run control has installed it.
    static void restartScheduler(AppModel& model);

private:
    AppModel& m_model;
};

} // namespace vellicor
