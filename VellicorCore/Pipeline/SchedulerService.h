#pragma once

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/RunRecord.h"
#include "Domain/WorkflowRecord.h"
#include "Pipeline/ScheduledRunOutcome.h"
#include "Platform/Clock.h"
#include "Platform/LocalCalendar.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellicor {

class RunRepository;

// Starts the scheduled fetch and digest runs of every workflow. Once a
// minute (a tick) it compares each workflow's fetch and report schedules
// with the times of its last fetch and digest runs as stored, and asks the
// application, through a callback, to run each due job, one after another in
// the order of their slot times. It holds no run logic of its own.
//
// The minute timer runs on the scheduler's own thread, created by the first
// start and joined when the scheduler goes away. A tick that comes while
// another is still working is dropped, not queued; a tick lasts as long as
// the runs it waits for. Thread-safe: start and the type-level operations
// may be called from any thread.
//
// A scheduled run that fails before it writes its run row (configuration
// missing, not signed in, keyring locked) would be due again a minute later;
// the scheduler remembers it (workflow, kind and slot) and asks again only at
// the next slot or once the workflow's configuration changed. A run refused
// because the engine is busy is asked for again at the next tick.
class SchedulerService {
public:
    enum class ImmediateRunPolicy {
        allDue,            // every due job, earliest slot first
        mostRecentDueOnly, // only the due job with the latest slot
    };

    // The two short texts of the next runs shown in the tray menu and on
    // the dashboard: a time "yyyy-MM-dd HH:mm", "等待执行", "已暂停" or "未设置".
    struct NextTriggerDescriptions {
        std::string fetch;
        std::string digest;

        bool operator==(const NextTriggerDescriptions&) const = default;
    };

    // Whether jobs may run now; asked at the start of every tick.
    using CanExecuteFunction = std::function<bool()>;
    // Runs the scheduled fetch or digest of the workflow and returns once it
    // has ended. Expected not to throw; an exception counts as `handled`,
    // and CancellationError ends the tick.
    using RunFunction =
        std::function<ScheduledRunOutcome(const std::string& workflowID, std::stop_token stop)>;
    // Blocks for the duration; throws CancellationError as soon as `stop` is
    // triggered (the timer is replaced or the scheduler goes away).
    using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

    struct Services {
        std::shared_ptr<RunRepository> runs; // required: the last run times
        CanExecuteFunction canExecute;       // required
        RunFunction onFetch;                 // required
        RunFunction onDigest;                // required
        NowFunction now = systemNow();
        LocalCalendar calendar = LocalCalendar::current();
        // The minute timer's wait; the default keeps counting through a suspend.
        SleepFunction sleep = defaultSleep();
    };

    // The minute timer's period.
    static constexpr std::chrono::seconds tickInterval{60};

    // No timer runs before the first start. Throws std::invalid_argument when
    // a required service is missing.
    explicit SchedulerService(Services services);
    // Stops the timer, lets a tick in flight end after its current job (its
    // runs receive the stop) and joins the thread.
    ~SchedulerService();
    SchedulerService(const SchedulerService&) = delete;
    SchedulerService& operator=(const SchedulerService&) = delete;

    static SleepFunction defaultSleep();

    // Watches `workflows` from now on (a tick in flight sees them from its
    // next job on) and replaces the minute timer: the first tick comes one
    // interval after this call, or at once when `runImmediately` is set (with
    // `immediateRunPolicy`). A job whose slot lies before `notBefore` is
    // never collected. A remembered failure is forgotten for a workflow that
    // is gone or whose record changed. Neither waits for nor stops a tick.
    void start(std::vector<WorkflowRecord> workflows, std::optional<Date> notBefore,
               bool runImmediately = false,
               ImmediateRunPolicy immediateRunPolicy = ImmediateRunPolicy::allDue);

    // Forgets the remembered failures of a workflow whose configuration
    // (sources, model profiles, outputs, credentials) changed, so its due
    // jobs are asked for again at the next tick.
    void configurationChanged(const std::string& workflowID);

    // One tick on the calling thread (the timer's ticks call it on the
    // scheduler's thread). Returns false when it was dropped because another
    // tick is in flight. A failure to read a last run time ends the tick
    // quietly; the next tick starts afresh. `stop` reaches the runs and ends
    // the tick before its next job.
    bool tick(ImmediateRunPolicy policy, std::stop_token stop = {});

    // The fetch due rule: enabled, today's slot reached, and no fetch run
    // since the start of the day `max(intervalDays, 1)` days before today.
    static bool shouldRunFetchSchedule(const FetchSchedule& schedule, Date now, std::optional<Date> lastRun,
                                       const LocalCalendar& calendar);
    // The digest due rule: enabled, today among the weekdays, today's slot
    // reached, and no digest run today at or after the slot.
    static bool shouldRun(const DailySchedule& schedule, Date now, std::optional<Date> lastRun,
                          const LocalCalendar& calendar);

    // The next-run texts of a workflow ("未设置" twice without one), the fetch
    // time computed with the same interval rule as the fetch due rule.
    static NextTriggerDescriptions nextTriggerDescriptions(const std::optional<WorkflowRecord>& workflow,
                                                           std::optional<Date> lastFetchRun, Date now,
                                                           const LocalCalendar& calendar);
    // The same with the scheduler's clock and calendar.
    NextTriggerDescriptions nextTriggerDescriptions(const std::optional<WorkflowRecord>& workflow,
                                                    std::optional<Date> lastFetchRun) const;

private:
    struct ScheduledJob {
        std::string workflowID;
        RunKind kind = RunKind::fetch;
        Date scheduledAt{}; // the schedule's slot on the day of the tick

        bool operator==(const ScheduledJob&) const = default;
    };
    // A job whose run failed before its run row, with the workflow as it was then.
    struct FailedJob {
        ScheduledJob job;
        WorkflowRecord workflow;
    };

    static std::vector<ScheduledJob> runnableJobs(std::vector<ScheduledJob> jobs, ImmediateRunPolicy policy);

    void timerLoop(std::stop_token threadStop);
    // Whether `job`'s schedule is due for the workflow now, from a fresh read
    // of its last run time. Throws the storage's AppError.
    bool isDue(const ScheduledJob& job, const WorkflowRecord& workflow) const;
    // Collects the due jobs and runs them; throws what a last-run read throws.
    void collectAndRun(ImmediateRunPolicy policy, const std::stop_token& stop);
    std::optional<WorkflowRecord> watchedWorkflow(const std::string& workflowID);
    // Whether the job failed before its run row while the workflow read as
    // it does now; forgets a failure of an earlier slot or configuration.
    bool isRememberedFailure(const ScheduledJob& job, const WorkflowRecord& workflow);
    void rememberFailure(const ScheduledJob& job, const WorkflowRecord& workflow);

    std::shared_ptr<RunRepository> m_runs;
    CanExecuteFunction m_canExecute;
    RunFunction m_onFetch;
    RunFunction m_onDigest;
    NowFunction m_now;
    LocalCalendar m_calendar;
    SleepFunction m_sleep;

    std::mutex m_mutex;
    std::vector<WorkflowRecord> m_workflows;                  // guarded by m_mutex
    std::optional<Date> m_notBefore;                          // guarded by m_mutex
    bool m_isTickInFlight = false;                            // guarded by m_mutex
    std::vector<FailedJob> m_failedJobs;                      // guarded by m_mutex
    std::stop_source m_timerSource;                           // guarded by m_mutex; stopped on every start
    Date m_timerStartedAt{};                                  // guarded by m_mutex
    std::optional<ImmediateRunPolicy> m_pendingImmediateTick; // guarded by m_mutex
    std::jthread m_timerThread;                               // created by the first start; last member
};

} // namespace vellicor
