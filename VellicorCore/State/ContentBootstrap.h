#pragma once

#include "Pipeline/SchedulerService.h"

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vellicor {

class AppModel;

// What the launch starts once the content is loaded and that the run control
// provides: the minute scheduler, the tracking agent's polling loop and the
// background full-text prefetch of one workflow. A hook left empty starts
// nothing. Set by the owner of that work; main thread.
struct LaunchHooks {
    // Starts (or restarts) the minute scheduler with the workflows and the
    // first local execution date; one immediate tick only when asked.
    std::function<void(bool runImmediately, SchedulerService::ImmediateRunPolicy policy)> startScheduler;
    std::function<void()> startTopicTrackingSync;
    // Queues a backlog pass of the workflow's background prefetch (an empty
    // id list: the backlog only).
    std::function<void(const std::string& workflowID, const std::vector<std::string>& openAlexIDs)>
        scheduleBackgroundFullTextPrefetch;
};

// The launch task and the content bootstrap: printers, updater mirrors, the
// first local execution date, repair of the work the last process left
// unfinished (with its banner), the first reload and the scheduler start.
// Each runs once per process: a caller that arrives while one is under way
// waits for it, so the repair never runs twice and never marks a run started
// after it as interrupted. Owned by AppModel; main thread only.
class ContentBootstrap final : public QObject {
    Q_OBJECT

public:
    explicit ContentBootstrap(AppModel& model, QObject* parent = nullptr)
        : QObject(parent)
        , m_model(model) {}

    QCoro::Task<> bootstrap();
    // Never fails: storage failures become the error banner and the reload
    // and scheduler start happen anyway.
    QCoro::Task<> finishContentBootstrapIfNeeded(bool runSchedulerImmediately);
    // Copies the updater's readings; cannot check unless it is configured.
    void syncUpdateSettings();

    LaunchHooks& hooks() { return m_hooks; }

    // "已恢复上次中断的任务：重新入队 N 篇论文。"
    static std::string recoveryMessage(std::int64_t requeuedPaperCount);

signals:
    void launchFinished();
    void contentBootstrapFinished();

private:
    AppModel& m_model;
    LaunchHooks m_hooks;
    bool m_isLaunching = false;
    bool m_isBootstrappingContent = false;
};

} // namespace vellicor
