#pragma once

#include "Pipeline/SchedulerService.h"

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

namespace vellicor {

class ApplicationSettingsConcern;
class OutputsConcern;
class StartupConcern;
class StateContext;
class StateReload;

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
    ContentBootstrap(StateContext& context, StartupConcern& startup, ApplicationSettingsConcern& settings,
                     OutputsConcern& outputs, StateReload& reload, QObject* parent = nullptr)
        : QObject(parent)
        , m_context(context)
        , m_startup(startup)
        , m_settings(settings)
        , m_outputs(outputs)
        , m_reload(reload) {}

    QCoro::Task<> bootstrap();
    // Never fails: storage failures become the error banner and the reload
    // and scheduler start happen anyway.
    QCoro::Task<> finishContentBootstrapIfNeeded(bool runSchedulerImmediately);
    // Copies the updater's readings; cannot check unless it is configured.
    void syncUpdateSettings();
    // Write the updater's setting, then copy its readings back.
    void setAutomaticallyChecksForUpdates(bool enabled);
    void setAutomaticallyDownloadsUpdates(bool enabled);

    LaunchHooks& hooks() { return m_hooks; }

    // "已恢复上次中断的任务：重新入队 N 篇论文。"
    static std::string recoveryMessage(std::int64_t requeuedPaperCount);

signals:
    void launchFinished();
    void contentBootstrapFinished();

private:
    // The first local execution date and the repair of interrupted work;
    // a failure is the error banner and ends the step.
    QCoro::Task<> recoverInterruptedWork();

    StateContext& m_context;
    StartupConcern& m_startup;
    ApplicationSettingsConcern& m_settings;
    OutputsConcern& m_outputs;
    StateReload& m_reload;
    LaunchHooks m_hooks;
    bool m_isLaunching = false;
    bool m_isBootstrappingContent = false;
};

} // namespace vellicor
