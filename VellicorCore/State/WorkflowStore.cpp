#include "State/WorkflowStore.h"

namespace vellicor {

WorkflowStore::~WorkflowStore() {
    cancelWorkflowAutosave();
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
