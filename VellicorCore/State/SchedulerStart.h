#pragma once

#include "Pipeline/SchedulerService.h"

#include <memory>

#include <QObject>

namespace vellicor {

class ApplicationSettingsConcern;
class ContentBootstrap;
class RunControl;
class StartupConcern;
class StateContext;

// The state's one minute scheduler: created by the first start, kept for
// the life of the state, and started again (the workflows, the first local
// execution date, a new minute timer) after every change of the workflows
// or their schedules. Its callbacks run on the scheduler's thread and hand
// each request to the main thread, waiting for the answer there; they hold
// the state only through a shared bridge, so once the state is released
// they answer "may not run" and run nothing. Also keeps the selected
// workflow's two next-run texts current: after each start, tick and run,
// and when the selection or its last fetch changes. Owned by AppModel; main
// thread only.
class SchedulerStart final : public QObject {
    Q_OBJECT

public:
    SchedulerStart(StateContext& context, const ApplicationSettingsConcern& settings,
                   const StartupConcern& startup, ContentBootstrap& bootstrap, RunControl& runControl,
                   QObject* parent = nullptr);
    // Releases the callbacks and stops the scheduler (see release()).
    ~SchedulerStart() override;

    void startScheduler(bool runImmediately, SchedulerService::ImmediateRunPolicy immediateRunPolicy);
    // Absent until the first start.
    SchedulerService* scheduler() const { return m_scheduler.get(); }
    // The selected workflow's next-run texts on the pipeline store; does
    // nothing before the first start.
    void refreshNextRunDescriptions();

    // The services the scheduler is built with: the stored runs, the state's
    // clock and calendar, `timerSleep` and the three callbacks.
    SchedulerService::Services schedulerServices();
    // The minute timer's wait; tests replace it before the first start.
    SchedulerService::SleepFunction timerSleep = SchedulerService::defaultSleep();

    // The callbacks answer at once from now on and the scheduler is gone
    // when this returns (a tick in flight ends after its current job).
    void release();

    class Bridge;

private:
    StateContext& m_context;
    const ApplicationSettingsConcern& m_settings;
    const StartupConcern& m_startup;
    ContentBootstrap& m_bootstrap;
    RunControl& m_runControl;
    std::shared_ptr<Bridge> m_bridge;
    std::unique_ptr<SchedulerService> m_scheduler;
};

} // namespace vellicor
