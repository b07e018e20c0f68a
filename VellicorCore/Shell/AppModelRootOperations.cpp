/*
 * Forwards each operation of the frame to the part of the AppModel that carries it out: workflow
 * lifecycle, dashboard progress, topic tracking or autosave. Nothing is checked or cached here,
 * and the model is held by reference, so it must outlive this object.
 */
#include "Shell/AppModelRootOperations.h"

#include "State/AppModel.h"

namespace vellicor {

// Not a coroutine itself: the lifecycle's task goes straight to the caller, who awaits that one.
// The other task-returning members work the same way.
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

QCoro::Task<> AppModelRootOperations::refreshDashboardProgress() {
    return m_model.dashboardProgress().refreshDashboardProgress();
}

QCoro::Task<> AppModelRootOperations::refreshTopicTracking() {
    return m_model.topicTrackingSync().refreshTopicTracking();
}

void AppModelRootOperations::scheduleWorkflowAutosave(std::chrono::milliseconds delay) {
    m_model.workflowAutosave().scheduleWorkflowAutosave(delay);
}

} // namespace vellicor
