#include "State/WorkflowStore.h"

#include <algorithm>

namespace vellicor {

WorkflowStore::~WorkflowStore() {
    cancelWorkflowAutosave();
}

void WorkflowStore::setBatchSize(std::int64_t batchSize) {
    const auto clamped =
        std::clamp(batchSize, WorkflowStoreState::minimumBatchSize, WorkflowStoreState::maximumBatchSize);
    update([clamped](WorkflowStoreState& state) { state.batchSize = clamped; });
}

void WorkflowStore::setWorkflowAutosaveTask(std::unique_ptr<PendingWork> autosave) {
    cancelWorkflowAutosave();
    m_workflowAutosaveTask = std::move(autosave);
}

void WorkflowStore::cancelWorkflowAutosave() {
    // Taken out first: cancelling may run code that asks for the pending task.
    if (auto pending = std::move(m_workflowAutosaveTask)) {
        pending->cancel();
    }
}

} // namespace vellicor
