/*
 * Runs a timer thread that checks at each firing which watched workflows have a fetch or digest
 * due, and runs those one after another through callbacks. A tick collects due jobs from a copy of
 * the workflow list, orders them, and tests each again just before running it. The mutex guards
 * the list, the timer's state, the failure memory and the in-flight flag; it is not held during a
 * sleep, a callback or a read of the runs. A job that is still due after being handled is
 * remembered, so that later ticks pass over it.
 */
#include "Pipeline/SchedulerService.h"

#include "Platform/AppError.h"
#include "Platform/ContinuousSleep.h"
#include "Storage/RunRepository.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vellicor {
namespace {

constexpr const char* nextRunUnsetText = "未设置";
constexpr const char* nextRunPausedText = "已暂停";
constexpr const char* nextRunPendingText = "等待执行";
constexpr const char* nextRunDisplayPattern = "yyyy-MM-dd HH:mm";

// hour:minute:00 on the calendar day of `day`; nothing for a stored time out
// of range (checked before narrowing, so a huge value cannot wrap into range).
std::optional<Date> scheduleSlotOnDay(std::int64_t hour, std::int64_t minute, Date day,
                                      const LocalCalendar& calendar) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    return calendar.dateBySetting(static_cast<int>(hour), static_cast<int>(minute), day);
}

// The fetch slot on the day `max(intervalDays, 1)` days after the day of the
// last run; nothing when that day lies beyond what a Date can hold.
std::optional<Date> fetchSlotAfterLastRun(const FetchSchedule& schedule, Date lastRun,
                                          const LocalCalendar& calendar) {
    const std::int64_t interval = std::max<std::int64_t>(schedule.intervalDays, 1);
    const Date dayStart = calendar.startOfDay(lastRun);
    // Counted in whole days on each side: `Date::max() - dayStart` would
    // overflow for a day before 1970. Two days of slack for clock changes.
    const auto dayNumber = [](Date instant) {
        // floor rounds towards the past: six hours before the epoch is day -1, where a truncating
        // cast would give day 0.
        return std::chrono::floor<std::chrono::days>(instant.time_since_epoch()).count();
    };
    const std::int64_t representableDays = dayNumber(Date::max()) - dayNumber(dayStart) - 2;
    if (interval > representableDays) {
        return std::nullopt;
    }
    // Example: last run Monday 10:00, interval 2, schedule 08:30 gives Wednesday 08:30. Counting
    // from the start of the day keeps the last run's time of day out of it.
    const Date targetDay = calendar.addingDays(dayStart, static_cast<int>(interval));
    return scheduleSlotOnDay(schedule.hour, schedule.minute, targetDay, calendar);
}

// When the fetch falls due, never earlier than `now`; the due rule holds
// exactly when this is `now`.
std::optional<Date> nextFetchTrigger(const FetchSchedule& schedule, Date now, std::optional<Date> lastRun,
                                     const LocalCalendar& calendar) {
    const auto todaySlot = scheduleSlotOnDay(schedule.hour, schedule.minute, now, calendar);
    if (!todaySlot) {
        return std::nullopt;
    }
    // With a slot at 08:00 and no last run, 07:00 gives 08:00 (not yet due) and 09:30 gives 09:30
    // (due now). Today's slot stays the lower bound for an overdue fetch too: one missed for days
    // still waits for 08:00.
    Date trigger = std::max(*todaySlot, now);
    if (lastRun) {
        const auto dueSlot = fetchSlotAfterLastRun(schedule, *lastRun, calendar);
        if (!dueSlot) {
            return std::nullopt;
        }
        // After a run today at 08:01 with interval 1, the due slot is tomorrow 08:00; it is the
        // later of the two and wins.
        trigger = std::max(trigger, *dueSlot);
    }
    return trigger;
}

std::string nextRunText(std::optional<Date> trigger, Date now, const LocalCalendar& calendar) {
    if (!trigger) {
        return nextRunUnsetText;
    }
    // A due fetch arrives here with a trigger equal to `now`, so equality must count as pending,
    // not as a time to display.
    if (*trigger <= now) {
        return nextRunPendingText;
    }
    return calendar.format(*trigger, nextRunDisplayPattern);
}

// The wait from `now` to the timer's next firing: the firings fall every
// interval after the start, and a firing missed while a tick worked is gone.
std::chrono::nanoseconds untilNextTimerFiring(Date startedAt, Date now) {
    const std::chrono::nanoseconds period = SchedulerService::tickInterval;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - startedAt);
    if (elapsed < std::chrono::nanoseconds::zero()) {
        return period; // the clock went back: wait a whole period
    }
    // After 2.25 periods the remainder is 0.25 and the wait 0.75 of a period. Exactly on a firing
    // the remainder is 0 and the wait a full period, so the result is never zero and one firing
    // does not tick twice.
    return period - elapsed % period;
}

// Breaks ties between jobs of the same slot: the fetch goes first, so a digest set for the same
// minute runs after the fetch callback has returned.
int scheduledJobKindRank(RunKind kind) {
    switch (kind) {
    case RunKind::fetch:
        return 0;
    case RunKind::digest:
        return 1;
    case RunKind::trackingImport:
    case RunKind::deliver:
        break;
    }
    return 2;
}

} // namespace

SchedulerService::SchedulerService(Services services)
    : m_runs(std::move(services.runs))
    , m_canExecute(std::move(services.canExecute))
    , m_onFetch(std::move(services.onFetch))
    , m_onDigest(std::move(services.onDigest))
    , m_now(std::move(services.now))
    , m_calendar(std::move(services.calendar))
    , m_sleep(std::move(services.sleep)) {
    // Tests the members, because the fields of `services` have been moved from by now.
    if (!m_runs || !m_canExecute || !m_onFetch || !m_onDigest || !m_now || !m_sleep) {
        throw std::invalid_argument(
            "SchedulerService needs the runs, the three callbacks, a clock and a sleep");
    }
}

SchedulerService::~SchedulerService() {
    // Two stops are needed: the loop's condition and a running tick watch the thread's token,
    // while the sleep watches the timer's. Without the second, the join would wait for the next
    // firing.
    m_timerThread.request_stop();
    {
        const std::lock_guard lock(m_mutex);
        m_timerSource.request_stop();
    }
    // Joined here, while the members the loop uses still exist. A callback under way has received
    // the stop but is waited for.
    if (m_timerThread.joinable()) {
        m_timerThread.join();
    }
}

SchedulerService::SleepFunction SchedulerService::defaultSleep() {
    return [](std::chrono::nanoseconds duration, std::stop_token stop) {
        continuousSleep(duration, std::move(stop));
    };
}

void SchedulerService::start(std::vector<WorkflowRecord> workflows, std::optional<Date> notBefore,
                             bool runImmediately, ImmediateRunPolicy immediateRunPolicy) {
    const std::lock_guard lock(m_mutex);
    m_workflows = std::move(workflows);
    m_notBefore = notBefore;
    // A remembered failure survives a start only if its workflow is still in the list and compares
    // equal. Restarting with the same list thus does not retry a broken job, while an edited
    // workflow gets a new attempt.
    std::erase_if(m_failedJobs, [&](const FailedJob& failed) {
        const auto current =
            std::find_if(m_workflows.begin(), m_workflows.end(),
                         [&](const WorkflowRecord& w) { return w.id == failed.job.workflowID; });
        return current == m_workflows.end() || *current != failed.workflow;
    });
    // Replace the timer: the old wait ends, the new one counts from now.
    m_timerSource.request_stop();
    // A stop source cannot be reset once stopped, so each timer needs a new one.
    m_timerSource = std::stop_source();
    m_timerStartedAt = m_now();
    // An immediate tick asked for while a tick works would be dropped by it.
    m_pendingImmediateTick =
        runImmediately && !m_isTickInFlight ? std::optional(immediateRunPolicy) : std::nullopt;
    // The thread is created by the first start and kept by later ones. It takes the same mutex
    // before reading the timer, so it sees the state set above as a whole.
    if (!m_timerThread.joinable()) {
        m_timerThread = std::jthread([this](std::stop_token stop) { timerLoop(std::move(stop)); });
    }
}

// Forgets the failures even if the workflow record itself is unchanged, which start would not do;
// the next tick may then try the jobs again.
void SchedulerService::configurationChanged(const std::string& workflowID) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_failedJobs, [&](const FailedJob& failed) { return failed.job.workflowID == workflowID; });
}

void SchedulerService::timerLoop(std::stop_token threadStop) {
    while (!threadStop.stop_requested()) {
        std::stop_token timerStop;
        Date startedAt;
        std::optional<ImmediateRunPolicy> immediate;
        {
            const std::lock_guard lock(m_mutex);
            timerStop = m_timerSource.get_token();
            startedAt = m_timerStartedAt;
            // Taking the request out while reading it makes one start cause at most one immediate
            // tick.
            immediate = std::exchange(m_pendingImmediateTick, std::nullopt);
        }
        if (immediate) {
            tick(*immediate, threadStop);
            continue;
        }
        try {
            m_sleep(untilNextTimerFiring(startedAt, m_now()), timerStop);
        } catch (const CancellationError&) {
            continue; // replaced by a start, or the scheduler is going away
        }
        // A sleep can also return normally just as its timer is replaced; ticking then would be a
        // firing of the old timer.
        if (timerStop.stop_requested()) {
            continue;
        }
        // The tick gets the thread's token, not the timer's: a start that replaces the timer
        // leaves a run in progress alone, and only the destructor stops it.
        tick(ImmediateRunPolicy::allDue, threadStop);
    }
}

// Returns false at once, without waiting, when another tick is under way. True means that this
// tick has ended, even if an exception cut it short.
bool SchedulerService::tick(ImmediateRunPolicy policy, std::stop_token stop) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_isTickInFlight) {
            return false;
        }
        m_isTickInFlight = true;
    }
    try {
        collectAndRun(policy, stop);
    } catch (...) {
        // A failed read of a last run time (or a stop) ends the tick without
        // a message; the next tick starts afresh.
    }
    // Reached on the exception path as well; a flag left set would turn away each later tick.
    const std::lock_guard lock(m_mutex);
    m_isTickInFlight = false;
    return true;
}

void SchedulerService::collectAndRun(ImmediateRunPolicy policy, const std::stop_token& stop) {
    if (!m_canExecute()) {
        return;
    }
    // One instant for the whole collection, so the workflows are judged against the same moment
    // however long the reads take.
    const Date now = m_now();
    std::vector<WorkflowRecord> workflows;
    {
        const std::lock_guard lock(m_mutex);
        workflows = m_workflows;
    }
    std::vector<ScheduledJob> jobs;
    const auto collect = [&](const WorkflowRecord& workflow, RunKind kind, std::int64_t hour,
                             std::int64_t minute) {
        const auto slot = scheduleSlotOnDay(hour, minute, now, m_calendar);
        if (!slot) {
            return;
        }
        // The job carries today's slot even if the fetch has been due for days: due since Monday
        // and found on Thursday at 08:05, it is listed as Thursday 08:00.
        const ScheduledJob job{workflow.id, kind, *slot};
        std::optional<Date> notBefore;
        {
            const std::lock_guard lock(m_mutex);
            notBefore = m_notBefore;
        }
        // With a limit of 09:00, a slot at 08:00 is passed over and one at 09:00 is kept.
        if ((!notBefore || *notBefore <= *slot) && !isRememberedFailure(job, workflow)) {
            jobs.push_back(job);
        }
    };
    // The last runs are read for the whole list before the first job starts, so a read that throws
    // here leaves the tick without any run.
    for (const auto& workflow : workflows) {
        const auto lastFetch = m_runs->latestRunDate(RunKind::fetch, workflow.id);
        if (shouldRunFetchSchedule(workflow.fetchSchedule, now, lastFetch, m_calendar)) {
            collect(workflow, RunKind::fetch, workflow.fetchSchedule.hour, workflow.fetchSchedule.minute);
        }
        const auto lastDigest = m_runs->latestRunDate(RunKind::digest, workflow.id);
        if (shouldRun(workflow.digestSchedule, now, lastDigest, m_calendar)) {
            collect(workflow, RunKind::digest, workflow.digestSchedule.hour, workflow.digestSchedule.minute);
        }
    }

    for (const auto& job : runnableJobs(std::move(jobs), policy)) {
        if (stop.stop_requested()) {
            return;
        }
        // Read afresh: a start during this tick may have replaced the list.
        const auto workflow = watchedWorkflow(job.workflowID);
        // Earlier jobs may have run for long; meanwhile the workflow can have been removed or
        // rescheduled, or another run can have covered this slot.
        if (!workflow || !isDue(job, *workflow)) {
            continue;
        }
        const RunFunction* run = job.kind == RunKind::fetch    ? &m_onFetch
                                 : job.kind == RunKind::digest ? &m_onDigest
                                                               : nullptr;
        if (!run) {
            continue;
        }
        // This value stands when the callback throws, so such a run goes through the same
        // still-due test as one that returned.
        ScheduledRunOutcome outcome = ScheduledRunOutcome::handled;
        try {
            outcome = (*run)(job.workflowID, stop);
        } catch (const CancellationError&) {
            // A cancellation ends the whole tick and is not remembered as a failure: the job stays
            // due for a later one.
            return;
        } catch (...) {
            // The application shows the run's errors; for the scheduler the job was handled.
        }
        // Still due after a handled run: it failed before writing its run
        // row and would fail again every minute.
        if (outcome == ScheduledRunOutcome::handled && isDue(job, *workflow)) {
            // An engineBusy outcome does not get here and is tried again. The workflow stored is
            // the copy read before the run, so an edit made during the run no longer matches it
            // and clears the way for a new attempt.
            rememberFailure(job, *workflow);
        }
    }
}

std::optional<WorkflowRecord> SchedulerService::watchedWorkflow(const std::string& workflowID) {
    const std::lock_guard lock(m_mutex);
    const auto found =
        std::find_if(m_workflows.begin(), m_workflows.end(),
                     [&](const WorkflowRecord& workflow) { return workflow.id == workflowID; });
    if (found == m_workflows.end()) {
        return std::nullopt;
    }
    // A copy, since a start may replace the list as soon as the lock is released.
    return *found;
}

bool SchedulerService::isDue(const ScheduledJob& job, const WorkflowRecord& workflow) const {
    // Read from storage on each call: once a run has left its row, the same job stops being due,
    // which is how collectAndRun tells a recorded run from one that failed before its row.
    const auto lastRun = m_runs->latestRunDate(job.kind, job.workflowID);
    const Date now = m_now();
    switch (job.kind) {
    case RunKind::fetch:
        return shouldRunFetchSchedule(workflow.fetchSchedule, now, lastRun, m_calendar);
    case RunKind::digest:
        return shouldRun(workflow.digestSchedule, now, lastRun, m_calendar);
    case RunKind::trackingImport:
    case RunKind::deliver:
        break;
    }
    return false;
}

// The lookup also cleans up: an entry that no longer fits is erased on the way, so a call can
// change the failure memory.
bool SchedulerService::isRememberedFailure(const ScheduledJob& job, const WorkflowRecord& workflow) {
    const std::lock_guard lock(m_mutex);
    const auto found = std::find_if(m_failedJobs.begin(), m_failedJobs.end(), [&](const FailedJob& failed) {
        return failed.job.workflowID == job.workflowID && failed.job.kind == job.kind;
    });
    if (found == m_failedJobs.end()) {
        return false;
    }
    // Both must match. A failure of Monday 08:00 does not hold back Tuesday's job, whose slot
    // differs.
    if (found->job == job && found->workflow == workflow) {
        return true;
    }
    m_failedJobs.erase(found); // another slot, or the workflow changed: try again
    return false;
}

void SchedulerService::rememberFailure(const ScheduledJob& job, const WorkflowRecord& workflow) {
    const std::lock_guard lock(m_mutex);
    // Keeps at most one entry per workflow and kind, which the single find in isRememberedFailure
    // relies on.
    std::erase_if(m_failedJobs, [&](const FailedJob& failed) {
        return failed.job.workflowID == job.workflowID && failed.job.kind == job.kind;
    });
    m_failedJobs.push_back({job, workflow});
}

std::vector<SchedulerService::ScheduledJob> SchedulerService::runnableJobs(std::vector<ScheduledJob> jobs,
                                                                           ImmediateRunPolicy policy) {
    // allDue puts the oldest slot first, the other policy the latest, so that cutting to one
    // element below keeps the most recent. From a fetch and a digest at 08:00 and a fetch at 09:00
    // it keeps the last; from the two at 08:00 alone, the fetch. Stable sorting leaves full ties
    // in the order of the workflow list.
    std::stable_sort(jobs.begin(), jobs.end(), [policy](const ScheduledJob& a, const ScheduledJob& b) {
        if (a.scheduledAt == b.scheduledAt) {
            return scheduledJobKindRank(a.kind) < scheduledJobKindRank(b.kind);
        }
        return policy == ImmediateRunPolicy::allDue ? a.scheduledAt < b.scheduledAt
                                                    : a.scheduledAt > b.scheduledAt;
    });
    if (policy == ImmediateRunPolicy::mostRecentDueOnly && jobs.size() > 1) {
        jobs.resize(1);
    }
    return jobs;
}

bool SchedulerService::shouldRunFetchSchedule(const FetchSchedule& schedule, Date now,
                                              std::optional<Date> lastRun, const LocalCalendar& calendar) {
    if (!schedule.isEnabled) {
        return false;
    }
    const auto trigger = nextFetchTrigger(schedule, now, lastRun, calendar);
    return trigger && *trigger <= now;
}

bool SchedulerService::shouldRun(const DailySchedule& schedule, Date now, std::optional<Date> lastRun,
                                 const LocalCalendar& calendar) {
    if (!schedule.isEnabled) {
        return false;
    }
    // Only today's weekday and today's slot count, so a digest missed on its day is not made up on
    // the next.
    const auto weekday = scheduleWeekday(calendar.weekday(now));
    if (!weekday ||
        std::find(schedule.weekdays.begin(), schedule.weekdays.end(), *weekday) == schedule.weekdays.end()) {
        return false;
    }
    const auto slot = scheduleSlotOnDay(schedule.hour, schedule.minute, now, calendar);
    if (!slot || now < *slot) {
        return false;
    }
    if (!lastRun) {
        return true;
    }
    if (calendar.startOfDay(*lastRun) == calendar.startOfDay(*slot)) {
        // With a slot at 08:00, a run at 07:10 today does not cover it and the digest is still
        // due; one at 08:00 or later does.
        return *lastRun < *slot;
    }
    return true;
}

SchedulerService::NextTriggerDescriptions
SchedulerService::nextTriggerDescriptions(const std::optional<WorkflowRecord>& workflow,
                                          std::optional<Date> lastFetchRun, Date now,
                                          const LocalCalendar& calendar) {
    if (!workflow) {
        return {nextRunUnsetText, nextRunUnsetText};
    }
    NextTriggerDescriptions texts;
    texts.fetch = workflow->fetchSchedule.isEnabled
                      ? nextRunText(nextFetchTrigger(workflow->fetchSchedule, now, lastFetchRun, calendar),
                                    now, calendar)
                      : nextRunPausedText;
    // Takes no last run: unlike the fetch text, this one follows from the schedule, the clock and
    // the calendar alone.
    texts.digest = workflow->digestSchedule.isEnabled
                       ? nextRunText(workflow->digestSchedule.nextTriggerDate(now, calendar), now, calendar)
                       : nextRunPausedText;
    return texts;
}

SchedulerService::NextTriggerDescriptions
SchedulerService::nextTriggerDescriptions(const std::optional<WorkflowRecord>& workflow,
                                          std::optional<Date> lastFetchRun) const {
    return nextTriggerDescriptions(workflow, lastFetchRun, m_now(), m_calendar);
}

} // namespace vellicor
