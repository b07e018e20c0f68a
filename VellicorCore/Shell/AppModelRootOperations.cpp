#include "Shell/AppModelRootOperations.h"

#include "State/AppModel.h"

namespace vellicor {

// The workflow operations, the refreshes and the autosave are not offered by
// the state yet; until they are, these calls change nothing.

QCoro::Task<> AppModelRootOperations::createWorkflow() {
    co_return;
}

QCoro::Task<> AppModelRootOperations::renameCurrentWorkflow() {
    co_return;
}

QCoro::Task<> AppModelRootOperations::presentDeleteCurrentWorkflow() {
    co_return;
}

QCoro::Task<> AppModelRootOperations::deleteCurrentWorkflow() {
    co_return;
}

void AppModelRootOperations::dismissDeleteWorkflowSheet() {
    m_model.workflowStore().update([](WorkflowStoreState& state) {
        state.deleteWorkflowPresented = false;
        state.workflowDeletionPreview.reset();
    });
}

void AppModelRootOperations::switchWorkflow(const std::string& workflowID) {
    static_cast<void>(workflowID);
}

QCoro::Task<> AppModelRootOperations::refreshDashboardProgress() {
    co_return;
}

QCoro::Task<> AppModelRootOperations::refreshTopicTracking() {
    co_return;
}

void AppModelRootOperations::scheduleWorkflowAutosave(std::chrono::milliseconds delay) {
    static_cast<void>(delay);
}

} // namespace vellicor
