#pragma once

#include "Shell/RootOperations.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QPromise>

namespace vellicor::test {

// Records the operations the root view starts. Operations that return a
// task end at once, unless `holdActions` is set: then each waits until
// `releaseActions` (so a test can press a button again meanwhile).
class FakeRootOperations final : public RootOperations {
public:
    QCoro::Task<> createWorkflow() override;
    QCoro::Task<> renameCurrentWorkflow() override;
    QCoro::Task<> presentDeleteCurrentWorkflow() override;
    QCoro::Task<> deleteCurrentWorkflow() override;
    void dismissDeleteWorkflowSheet() override { ++dismissCount; }
    void switchWorkflow(const std::string& workflowID) override { switchedTo.push_back(workflowID); }
    QCoro::Task<> refreshDashboardProgress() override;
    QCoro::Task<> refreshTopicTracking() override;
    void scheduleWorkflowAutosave(std::chrono::milliseconds delay) override { autosaves.push_back(delay); }

    void releaseActions();

    bool holdActions = false;
    int createCount = 0;
    int renameCount = 0;
    int presentDeleteCount = 0;
    int deleteCount = 0;
    int dismissCount = 0;
    int progressCount = 0;
    int trackingCount = 0;
    std::vector<std::string> switchedTo;
    std::vector<std::chrono::milliseconds> autosaves;

private:
    QCoro::Task<> held();

    std::optional<QPromise<void>> m_gate;
};

} // namespace vellicor::test
