#pragma once

#include "State/PendingWork.h"
#include "State/StateConcern.h"
#include "State/WorkflowStoreState.h"

#include <cstdint>
#include <memory>

namespace vellicor {

// The sub-store of the workflows: the list, the selection, the workflow
// sheets and the schedule editor. Besides its fields it holds the pending
// delayed autosave, which no one sees: a new request replaces it, the reload
// cancels it, and releasing the store cancels it so no autosave outlives
// the store. `AppModel` re-announces each change. Main thread only.
class WorkflowStore final : public StateConcern<WorkflowStoreState> {
public:
    explicit WorkflowStore(QObject* parent = nullptr)
        : StateConcern(WorkflowStoreState{}, parent) {}
    ~WorkflowStore() override;

    // The batch size of the editor fields, brought into its range.
    void setBatchSize(std::int64_t batchSize);

    // Replaces the pending autosave; the one it replaces is cancelled.
    void setWorkflowAutosaveTask(std::unique_ptr<PendingWork> autosave);
    // Cancels and forgets the pending autosave, when there is one.
    void cancelWorkflowAutosave();
    // The pending autosave, null when there is none.
    PendingWork* workflowAutosaveTask() const { return m_workflowAutosaveTask.get(); }

private:
    std::unique_ptr<PendingWork> m_workflowAutosaveTask;
};

} // namespace vellicor
