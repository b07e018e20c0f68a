#pragma once

#include <chrono>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

// The operations of the application state the main window's frame starts:
// the workflow sheets' actions, the picker's switch, the refreshes and the
// pages' delayed autosave. Each returns at once with a task that ends when
// the operation has; outcomes reach the user through the state's banners,
// so no task throws. Tests answer with a recording fake. Main thread only.
class RootOperations {
public:
    virtual ~RootOperations() = default;

    virtual QCoro::Task<> createWorkflow() = 0;
    virtual QCoro::Task<> renameCurrentWorkflow() = 0;
    // Loads the deletion preview and opens the delete sheet.
    virtual QCoro::Task<> presentDeleteCurrentWorkflow() = 0;
    virtual QCoro::Task<> deleteCurrentWorkflow() = 0;
    // Closes the delete sheet and drops its preview.
    virtual void dismissDeleteWorkflowSheet() = 0;
    // Nothing when `workflowID` is already selected.
    virtual void switchWorkflow(const std::string& workflowID) = 0;
    virtual QCoro::Task<> refreshDashboardProgress() = 0;
    // Joins a tracking sync that already runs.
    virtual QCoro::Task<> refreshTopicTracking() = 0;
    // Replaces a pending autosave of the selected workflow with one `delay` from now.
    virtual void scheduleWorkflowAutosave(std::chrono::milliseconds delay) = 0;
};

} // namespace vellicor
