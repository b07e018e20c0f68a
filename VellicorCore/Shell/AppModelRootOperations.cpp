#include "Shell/AppModelRootOperations.h"

#include "State/AppModel.h"

namespace vellicor {

QCoro::Task<> AppModelRootOperations::createWorkflow() {
    return m_model.workflowLifecycle().createWorkflow();
}

QCoro::Task<> AppModelRootOperations::renameCurrentWorkflow() {
    return m_model.workflowLifecycle().renameCurrentWorkflow();
}

QCoro::Task<> AppModelRootOperations::presentDeleteCurrentWorkflow() {
    return m_model.workflowLifecycle().presentDeleteCurrentWorkflow();
}

QCoro::Task<> AppModelRootOperations::deleteCurrentWorkflow() {
    return m_model.workflowLifecycle().deleteCurrentWorkflow();
}

void AppModelRootOperations::dismissDeleteWorkflowSheet() {
    m_model.workflowLifecycle().dismissDeleteWorkflowSheet();
}

void AppModelRootOperations::switchWorkflow(const std::string& workflowID) {
    m_model.workflowLifecycle().switchWorkflow(workflowID);
}

// The run refreshes are not offered by the state yet; until they are, these
// two calls change nothing.

QCoro::Task<> AppModelRootOperations::refreshDashboardProgress() {
    co_return;
}

QCoro::Task<> AppModelRootOperations::refreshTopicTracking() {
    co_return;
}

void AppModelRootOperations::scheduleWorkflowAutosave(std::chrono::milliseconds delay) {
    m_model.workflowAutosave().scheduleWorkflowAutosave(delay);
}

} // namespace vellicor
