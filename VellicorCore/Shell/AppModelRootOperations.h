#pragma once

#include "Shell/RootOperations.h"

namespace vellicor {

class AppModel;

// The frame's operations on the live application state. The one place the
// frame's buttons reach the state: where the state does not offer an
// operation yet, the call ends here without effect (see each member).
class AppModelRootOperations final : public RootOperations {
public:
    explicit AppModelRootOperations(AppModel& model)
        : m_model(model) {}

    QCoro::Task<> createWorkflow() override;
    QCoro::Task<> renameCurrentWorkflow() override;
    QCoro::Task<> presentDeleteCurrentWorkflow() override;
    QCoro::Task<> deleteCurrentWorkflow() override;
    void dismissDeleteWorkflowSheet() override;
    void switchWorkflow(const std::string& workflowID) override;
    QCoro::Task<> refreshDashboardProgress() override;
    QCoro::Task<> refreshTopicTracking() override;
    void scheduleWorkflowAutosave(std::chrono::milliseconds delay) override;

private:
    AppModel& m_model;
};

} // namespace vellicor
