/*
 * Tests when a scheduler starts fetch and digest runs, both through its static due rules and
 * through a live service. The rule tests pass wall-clock times, last runs and calendars straight
 * in and need no database. The fixture tests call start() with workflow records, set a fake clock,
 * then call tick(); the scheduler reads past runs from the test database and asks for work through
 * callbacks that log each request as text such as "fetch A". By default those callbacks also
 * insert a run row, which is what later ticks see as done. A gated sleep replaces the minute
 * timer, so a period ends when the test says so.
 */
#include "PipelineTestSupport.h"

#include "Domain/WorkflowRecord.h"
#include "Pipeline/SchedulerService.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using TickPolicy = SchedulerService::ImmediateRunPolicy;

// Shanghai keeps one offset all through 2025, so the rows using it test the rules without clock
// changes; New York serves the daylight saving cases.
const LocalCalendar shanghaiCalendar("Asia/Shanghai");
const LocalCalendar newYorkCalendar("America/New_York");

// A wall-clock time; 2025-03-03 is a Monday.
Date wallClock(int year, int month, int day, int hour, int minute,
               const LocalCalendar& calendar = shanghaiCalendar) {
    // The result is dereferenced unchecked, so callers must pass a date and time that the calendar
    // can resolve.
    return *calendar.date({year, month, day, hour, minute, 0});
}

// The interval goes into the field after construction, so rows can hand the rules values such as
// 0, -5 or the largest 64-bit integer.
FetchSchedule fetchAt(int hour, int minute, std::int64_t intervalDays = 1) {
    FetchSchedule schedule(true, hour, minute);
    schedule.intervalDays = intervalDays; // as stored, unclamped
    return schedule;
}

// An empty weekday set means no weekday limit: the tests expect such a digest to fall due on a
// Monday and on a Tuesday alike.
DailySchedule digestAt(int hour, int minute, std::set<ScheduleWeekday> weekdays = {}) {
    return DailySchedule(true, hour, minute, weekdays);
}

// Both "off" helpers keep a valid time of day, so only the cleared flag can hold the schedule
// back: digestOff() is checked at 15:00, after its 14:47.
FetchSchedule fetchOff() {
    return FetchSchedule(false, 6, 0);
}

DailySchedule digestOff() {
    return DailySchedule(false, 14, 47, {});
}

// For the static rules only; this record is not stored, so the fixture tests take theirs from
// workflow() instead.
WorkflowRecord scheduledRecord(FetchSchedule fetch, DailySchedule digest) {
    WorkflowRecord record;
    record.id = "W";
    record.fetchSchedule = fetch;
    record.digestSchedule = digest;
    return record;
}

// The minute timer's wait, released one firing at a time by the test.
class GatedTimerSleep {
public:
    // Each call logs its duration before it blocks, so a test that sees the wait in requested()
    // knows the timer has got that far. The function captures this gate by pointer, so the gate
    // must outlive the scheduler that uses it.
    SchedulerService::SleepFunction function() {
        return [this](std::chrono::nanoseconds duration, std::stop_token stop) {
            std::unique_lock lock(m_mutex);
            m_requested.push_back(duration);
            m_changed.notify_all();
            m_changed.wait(lock, stop, [&] { return m_released; });
            // The wait returns on a release or on a stop request. Still unreleased here means the
            // stop ended it, which is reported by exception, so a cancelled wait cannot pass for a
            // finished period. If both happened, the release wins.
            if (!m_released) {
                ++m_cancelled;
                m_changed.notify_all();
                throw CancellationError();
            }
            // Using up the release lets one fire() end one wait. A fire() with no wait pending is
            // kept for the next wait, and two before a wait wakes count as one.
            m_released = false;
        };
    }
    // Blocks until `count` waits have begun.
    void awaitWaits(std::size_t count) {
        // The count covers every wait since the gate was made, not those pending now, so a test
        // passes 1, 2, 3 and so on as it goes. There is no timeout: a wait that never begins hangs
        // the test.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_requested.size() >= count; });
    }
    void fire() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Returns a copy, so the caller can read it while the timer thread adds more.
    std::vector<std::chrono::nanoseconds> requested() {
        const std::lock_guard lock(m_mutex);
        return m_requested;
    }
    int cancelled() {
        const std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

private:
    std::mutex m_mutex;
    // The _any variant is needed because its wait accepts a stop token; std::condition_variable
    // has no such overload.
    std::condition_variable_any m_changed;
    std::vector<std::chrono::nanoseconds> m_requested;
    // Set by fire() and cleared by the wait it lets through; a cancelled wait leaves it false.
    bool m_released = false;
    int m_cancelled = 0;
};

// Fixture with two stored workflows, shown as A and B, and a scheduler whose callbacks end in
// run(). Tests steer a run through setBehaviour() and duringRun and read the requests back with
// takeCalls(). Requests can come from tick() on the test's thread or from the timer, hence the
// mutex around the shared state.
class SchedulerServiceTest : public test::PipelineTest {
protected:
    // What a scheduled run of one workflow and kind does.
    enum class RunBehaviour { writesRunRow, failsBeforeRunRow, engineBusy };

    // Mapping the stored ids to short names lets the expected calls be written as plain text,
    // whatever ids createWorkflow() returns.
    SchedulerServiceTest() {
        m_secondID = createWorkflow("第二个工作流");
        m_names[workflowID()] = "A";
        m_names[m_secondID] = "B";
    }

    const std::string& secondID() const { return m_secondID; }

    // The callbacks capture the fixture, and the sleep function its timer gate, so the scheduler
    // must go first. Tests ensure this by holding it in a local variable.
    std::unique_ptr<SchedulerService> makeScheduler(const LocalCalendar& calendar = shanghaiCalendar) {
        SchedulerService::Services services;
        services.runs = sharedPart(sharedDatabase(), &AppDatabase::runs);
        services.canExecute = [this] {
            const std::lock_guard lock(m_mutex);
            // Counted before answering, refusals included, so a test can show that a dropped tick
            // never got as far as asking.
            ++m_canExecuteCalls;
            return m_mayExecute;
        };
        // The stop token is ignored: a run in these tests goes to its end even if the scheduler
        // asks it to stop.
        services.onFetch = [this](const std::string& id, std::stop_token) { return run(RunKind::fetch, id); };
        services.onDigest = [this](const std::string& id, std::stop_token) {
            return run(RunKind::digest, id);
        };
        services.now = clock().function();
        services.calendar = calendar;
        services.sleep = timer.function();
        return std::make_unique<SchedulerService>(std::move(services));
    }

    // Changes a copy of the stored record and writes nothing back, so the scheduler learns these
    // schedules only from the list passed to start(). The id must exist, since the lookup is
    // dereferenced unchecked.
    WorkflowRecord workflow(const std::string& id, FetchSchedule fetch, DailySchedule digest) {
        auto record = *database().workflows().workflow(id);
        record.fetchSchedule = fetch;
        record.digestSchedule = digest;
        return record;
    }

    // Inserts through the raw connection, so a test can place a run at any time, as if a user had
    // started it by hand. Without a finish time the column gets a default SQLiteValue.
    void addRun(const std::string& id, RunKind kind, Date started, std::optional<Date> finished,
                const char* status = "succeeded") {
        raw().execute(
            "INSERT INTO runs (workflow_id, kind, started_at, finished_at, status) VALUES (?, ?, ?, ?, ?);",
            {id, std::string(enumText(kind)), formatTimestamp(started),
             finished ? SQLiteValue(formatTimestamp(*finished)) : SQLiteValue(), status});
    }

    // The setting holds for each later run of that workflow and kind until it is replaced; a pair
    // without an entry writes a run row.
    void setBehaviour(const std::string& id, RunKind kind, RunBehaviour behaviour) {
        const std::lock_guard lock(m_mutex);
        m_behaviour[{id, kind}] = behaviour;
    }
    void setMayExecute(bool may) {
        const std::lock_guard lock(m_mutex);
        m_mayExecute = may;
    }
    // Called inside every scheduled run, before it does its work.
    std::function<void(RunKind, const std::string&)> duringRun;

    // "fetch A", "digest B", ... in the order the runs were asked for.
    std::vector<std::string> takeCalls() {
        const std::lock_guard lock(m_mutex);
        // Taking empties the log, so each expectation covers just the requests since the previous
        // one, and an empty result proves that nothing new was asked for.
        return std::exchange(m_calls, {});
    }
    void awaitCalls(std::size_t count) {
        // Counts the requests still in the log, so the count starts again from zero after
        // takeCalls(), unlike the running total of awaitWaits(). It too waits without a timeout.
        std::unique_lock lock(m_mutex);
        m_callsChanged.wait(lock, [&] { return m_calls.size() >= count; });
    }
    int canExecuteCalls() {
        const std::lock_guard lock(m_mutex);
        return m_canExecuteCalls;
    }

    // One gate for the whole test: its counts run on when start() replaces the timer.
    GatedTimerSleep timer;

private:
    ScheduledRunOutcome run(RunKind kind, const std::string& id) {
        RunBehaviour behaviour = RunBehaviour::writesRunRow;
        {
            // The lock ends before the hook and the insert. The hook may call back into the
            // scheduler, whose canExecute callback takes this same non-recursive mutex and would
            // deadlock.
            const std::lock_guard lock(m_mutex);
            // Logged before the work is done, so awaitCalls() can return while the run is still
            // going. A test that needs the whole tick finished must also await the timer's next
            // wait.
            m_calls.push_back(std::string(enumText(kind)) + " " + m_names[id]);
            m_callsChanged.notify_all();
            if (const auto found = m_behaviour.find({id, kind}); found != m_behaviour.end()) {
                behaviour = found->second;
            }
        }
        // The behaviour is already chosen by now, so a setBehaviour() call in the hook affects
        // later runs, not this one.
        if (duringRun) {
            duringRun(kind, id);
        }
        switch (behaviour) {
        case RunBehaviour::writesRunRow:
            // The clock is read after the hook, so a hook that advances it moves the row too. The
            // row ends 30 s ahead of the fake clock: a run at 06:00:00 is stored as finished at
            // 06:00:30.
            addRun(id, kind, clock().now(), clock().now() + 30s);
            return ScheduledRunOutcome::handled;
        case RunBehaviour::failsBeforeRunRow:
            // Reports the run as handled although no row exists, so the scheduler cannot learn
            // from the database that this slot was tried.
            return ScheduledRunOutcome::handled;
        case RunBehaviour::engineBusy:
            // The one outcome that tells the scheduler the run did not take place and must be
            // asked for again.
            return ScheduledRunOutcome::engineBusy;
        }
        return ScheduledRunOutcome::handled;
    }

    std::string m_secondID;
    std::map<std::string, std::string> m_names;
    // Guards the log, the behaviours, the permission flag and its counter. It does not guard
    // duringRun, which tests may replace only while no tick is running, for instance while the
    // timer sits in its gated wait.
    std::mutex m_mutex;
    std::condition_variable m_callsChanged;
    std::vector<std::string> m_calls;
    std::map<std::pair<std::string, RunKind>, RunBehaviour> m_behaviour;
    bool m_mayExecute = true;
    int m_canExecuteCalls = 0;
};

// The next slot is counted in calendar days, not elapsed time: take the last run's day, add the
// interval (at least 1) and use the slot time there. A 7-day fetch run on Monday 3 March at 23:50
// is due on Monday 10 March at 06:00, only 6 days, 6 hours and 10 minutes later. With no last run,
// today's slot counts.
TEST(SchedulerDueRulesTest, FetchIsDueAtTheSlotIntervalDaysAfterTheLastRunsDay) {
    struct Row {
        const char* name;
        FetchSchedule schedule;
        std::optional<Date> lastRun;
        Date now;
        bool due;
    };
    const auto monday = [](int hour, int minute) { return wallClock(2025, 3, 3, hour, minute); };
    // The two huge intervals guard the date arithmetic: a million days lies some 2,700 years
    // ahead, and the largest integer would overflow if simply added. A slot that cannot be
    // represented must mean "not due", whereas a wrapped one could land in the past and fire.
    const std::array rows{
        Row{"no last run, before the slot", fetchAt(6, 0), std::nullopt, monday(5, 59), false},
        Row{"no last run, at the slot", fetchAt(6, 0), std::nullopt, monday(6, 0), true},
        Row{"disabled", FetchSchedule(false, 6, 0), std::nullopt, monday(12, 0), false},
        Row{"every 7 days, run Monday 23:50: Sunday", fetchAt(6, 0, 7), wallClock(2025, 3, 3, 23, 50),
            wallClock(2025, 3, 9, 23, 0), false},
        Row{"every 7 days: next Monday before the slot", fetchAt(6, 0, 7), wallClock(2025, 3, 3, 23, 50),
            wallClock(2025, 3, 10, 5, 59), false},
        Row{"every 7 days: next Monday at the slot", fetchAt(6, 0, 7), wallClock(2025, 3, 3, 23, 50),
            wallClock(2025, 3, 10, 6, 0), true},
        Row{"daily, manual fetch today before the slot", fetchAt(6, 0), monday(5, 0), monday(7, 0), false},
        Row{"daily, manual fetch yesterday", fetchAt(6, 0), wallClock(2025, 3, 2, 5, 0), monday(6, 0), true},
        Row{"daily, the next day at the slot", fetchAt(6, 0), monday(5, 0), wallClock(2025, 3, 4, 6, 0),
            true},
        Row{"interval 0 counts as 1: today", fetchAt(6, 0, 0), monday(5, 0), monday(7, 0), false},
        Row{"interval 0 counts as 1: tomorrow", fetchAt(6, 0, 0), monday(5, 0), wallClock(2025, 3, 4, 6, 0),
            true},
        Row{"negative interval counts as 1", fetchAt(6, 0, -5), monday(5, 0), monday(23, 0), false},
        Row{"interval beyond the calendar", fetchAt(6, 0, std::numeric_limits<std::int64_t>::max()),
            wallClock(2025, 3, 2, 5, 0), monday(7, 0), false},
        Row{"interval of a million days", fetchAt(6, 0, 1'000'000), wallClock(2025, 3, 2, 5, 0), monday(7, 0),
            false},
        Row{"hour out of range",
            [] {
                // The helper takes int, which cannot hold this hour, so it is set on the field.
                // Cut to 32 bits it would read as 6, and at 07:00 with no last run the fetch would
                // be due.
                auto schedule = fetchAt(6, 0);
                schedule.hour = (std::int64_t{1} << 32) + 6; // must not wrap to 6
                return schedule;
            }(),
            std::nullopt, monday(7, 0), false},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message, as the expectations are shared by the whole table.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(
            SchedulerService::shouldRunFetchSchedule(row.schedule, row.now, row.lastRun, shanghaiCalendar),
            row.due);
    }
}

// Stored dates may be anything a timestamp can say; near either end of what
// a Date holds, every rule still gives an answer: due, not due, or "未设置".
TEST(SchedulerDueRulesTest, DatesNearTheClocksEdgesGiveDefinedAnswers) {
    struct Row {
        const char* name;
        std::optional<Date> lastRun;
        Date now;
        bool fetchDue;
        bool digestDue;
        SchedulerService::NextTriggerDescriptions texts;
    };
    const Date monday = wallClock(2025, 3, 3, 12, 0);
    // A last run at the latest instant splits the two rules. The fetch counts on from that day,
    // finds no slot it can represent and is not due. The digest only asks whether today's slot has
    // been served, and a run on another day does not serve it, so it is due.
    const std::array rows{
        Row{"last run on the eve of 1970",
            wallClock(1969, 12, 31, 20, 0),
            monday,
            true,
            true,
            {"等待执行", "2025-03-04 06:00"}},
        Row{"last run in 1900",
            wallClock(1900, 1, 1, 6, 0),
            monday,
            true,
            true,
            {"等待执行", "2025-03-04 06:00"}},
        Row{"last run at the earliest instant",
            Date::min(),
            monday,
            true,
            true,
            {"等待执行", "2025-03-04 06:00"}},
        Row{"last run at the latest instant",
            Date::max(),
            monday,
            false,
            true,
            {"未设置", "2025-03-04 06:00"}},
        Row{"now at the earliest instant", std::nullopt, Date::min(), false, false, {"未设置", ""}},
        Row{"now at the latest instant", std::nullopt, Date::max(), true, true, {"等待执行", "未设置"}},
        Row{"both at the latest instant", Date::max(), Date::max(), false, false, {"未设置", "未设置"}},
    };
    // Both schedules use 06:00, so where the two answers differ in a row, the rules differ and not
    // the times.
    const auto workflow = scheduledRecord(fetchAt(6, 0), digestAt(6, 0));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SchedulerService::shouldRunFetchSchedule(workflow.fetchSchedule, row.now, row.lastRun,
                                                           shanghaiCalendar),
                  row.fetchDue);
        EXPECT_EQ(
            SchedulerService::shouldRun(workflow.digestSchedule, row.now, row.lastRun, shanghaiCalendar),
            row.digestDue);
        const auto texts =
            SchedulerService::nextTriggerDescriptions(workflow, row.lastRun, row.now, shanghaiCalendar);
        EXPECT_EQ(texts.fetch, row.texts.fetch);
        // "" where any defined text will do (a day in 1677).
        EXPECT_TRUE(row.texts.digest.empty() || texts.digest == row.texts.digest) << texts.digest;
    }
}

// A digest is due on a scheduled day from its slot on, unless a run that same day came at or after
// the slot. A manual digest at 10:00 therefore does not replace the one at 14:47, whereas for a
// fetch an earlier run on the same day does count. A last run on 9 March likewise does not serve 3
// March.
TEST(SchedulerDueRulesTest, DigestIsDueOncePerScheduledDayAtOrAfterItsSlot) {
    struct Row {
        const char* name;
        DailySchedule schedule;
        std::optional<Date> lastRun;
        Date now;
        bool due;
    };
    const auto monday = [](int hour, int minute) { return wallClock(2025, 3, 3, hour, minute); };
    const std::set weekdays{ScheduleWeekday::monday, ScheduleWeekday::tuesday, ScheduleWeekday::wednesday,
                            ScheduleWeekday::thursday, ScheduleWeekday::friday};
    // Minute 60 must be refused, not carried over to 15:00; the check at 23:00 would expose a
    // carried time as due.
    const std::array rows{
        Row{"before the slot", digestAt(14, 47), std::nullopt, monday(14, 46), false},
        Row{"at the slot, never run", digestAt(14, 47), std::nullopt, monday(14, 47), true},
        Row{"manual digest this morning", digestAt(14, 47), monday(10, 0), monday(14, 47), true},
        Row{"digest finished at the slot", digestAt(14, 47), monday(14, 47), monday(15, 0), false},
        Row{"digest finished after the slot", digestAt(14, 47), monday(14, 50), monday(23, 59), false},
        Row{"last digest yesterday", digestAt(14, 47), wallClock(2025, 3, 2, 20, 0), monday(15, 0), true},
        Row{"last digest on a later day", digestAt(14, 47), wallClock(2025, 3, 9, 20, 0), monday(15, 0),
            true},
        Row{"weekdays only: Friday", digestAt(14, 47, weekdays), std::nullopt, wallClock(2025, 3, 7, 15, 0),
            true},
        Row{"weekdays only: Saturday", digestAt(14, 47, weekdays), std::nullopt, wallClock(2025, 3, 8, 15, 0),
            false},
        Row{"weekdays only: Sunday", digestAt(14, 47, weekdays), std::nullopt, wallClock(2025, 3, 9, 15, 0),
            false},
        Row{"disabled", digestOff(), std::nullopt, monday(15, 0), false},
        Row{"minute out of range", digestAt(14, 60), std::nullopt, monday(23, 0), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SchedulerService::shouldRun(row.schedule, row.now, row.lastRun, shanghaiCalendar), row.due);
    }
}

TEST(SchedulerDueRulesTest, SlotInADaylightSavingGapFallsDueAtTheNextValidTime) {
    // 2024-03-10 02:30 does not exist in New York: clocks jump from 02:00 to 03:00.
    const auto gapDay = [](int hour, int minute) {
        return wallClock(2024, 3, 10, hour, minute, newYorkCalendar);
    };
    // Checks the calendar first: with 02:00 to 03:00 missing, 01:59 and 03:00 are one minute
    // apart. If this fails, the expectations below mean nothing.
    EXPECT_EQ(gapDay(3, 0) - gapDay(1, 59), 1min);
    EXPECT_FALSE(SchedulerService::shouldRun(digestAt(2, 30), gapDay(1, 59), std::nullopt, newYorkCalendar));
    EXPECT_TRUE(SchedulerService::shouldRun(digestAt(2, 30), gapDay(3, 0), std::nullopt, newYorkCalendar));
    EXPECT_FALSE(SchedulerService::shouldRunFetchSchedule(fetchAt(2, 30), gapDay(1, 59), std::nullopt,
                                                          newYorkCalendar));
    EXPECT_TRUE(SchedulerService::shouldRunFetchSchedule(fetchAt(2, 30), gapDay(3, 0), std::nullopt,
                                                         newYorkCalendar));
    // The day after, the slot is 02:30 again; a run in the gap day's slot counts for that day only.
    EXPECT_FALSE(SchedulerService::shouldRunFetchSchedule(
        fetchAt(2, 30), wallClock(2024, 3, 11, 2, 29, newYorkCalendar), gapDay(3, 0), newYorkCalendar));
    EXPECT_TRUE(SchedulerService::shouldRunFetchSchedule(
        fetchAt(2, 30), wallClock(2024, 3, 11, 2, 30, newYorkCalendar), gapDay(3, 0), newYorkCalendar));
    // The texts must name the moment the rules use: 03:00, neither the missing 02:30 nor 03:30,
    // which adding the lost hour would give.
    EXPECT_EQ(SchedulerService::nextTriggerDescriptions(scheduledRecord(fetchAt(2, 30), digestAt(2, 30)),
                                                        std::nullopt, gapDay(1, 0), newYorkCalendar),
              (SchedulerService::NextTriggerDescriptions{"2024-03-10 03:00", "2024-03-10 03:00"}));
}

// The fetch text has four forms: "等待执行" when due now, a date for a later slot, "已暂停" when disabled
// and "未设置" when no slot can be worked out. The digest text depends on the schedule and the time
// alone, as only the last fetch is passed in: at noon a 09:00 digest shows tomorrow and a 14:47
// one shows today.
TEST(SchedulerDueRulesTest, NextRunTextsAgreeWithTheDueRules) {
    const Date now = wallClock(2025, 3, 3, 12, 0); // Monday noon
    struct Row {
        const char* name;
        std::optional<WorkflowRecord> workflow;
        std::optional<Date> lastFetch;
        SchedulerService::NextTriggerDescriptions texts;
    };
    const auto with = [](FetchSchedule fetch, DailySchedule digest) {
        return std::optional(scheduledRecord(fetch, digest));
    };
    // In the row with interval 0 and a 13:00 slot, the manual fetch at 11:00 already counts for 3
    // March, so the text skips that afternoon and names 4 March at 13:00.
    const std::array rows{
        Row{"no workflow", std::nullopt, std::nullopt, {"未设置", "未设置"}},
        Row{"both paused", with(fetchOff(), digestOff()), std::nullopt, {"已暂停", "已暂停"}},
        Row{"fetch slot passed, never fetched",
            with(fetchAt(6, 0), digestAt(14, 47)),
            std::nullopt,
            {"等待执行", "2025-03-03 14:47"}},
        Row{"fetched this morning",
            with(fetchAt(6, 0), digestAt(9, 0)),
            wallClock(2025, 3, 3, 6, 1),
            {"2025-03-04 06:00", "2025-03-04 09:00"}},
        Row{"every 7 days",
            with(fetchAt(6, 0, 7), digestOff()),
            wallClock(2025, 3, 1, 23, 50),
            {"2025-03-08 06:00", "已暂停"}},
        Row{"interval 0 after a manual fetch today",
            with(fetchAt(13, 0, 0), digestOff()),
            wallClock(2025, 3, 3, 11, 0),
            {"2025-03-04 13:00", "已暂停"}},
        Row{"interval 0, today's slot passed",
            with(fetchAt(6, 0, 0), digestOff()),
            wallClock(2025, 3, 3, 5, 0),
            {"2025-03-04 06:00", "已暂停"}},
        Row{"time out of range", with(fetchAt(6, 0), digestAt(24, 0)), std::nullopt, {"等待执行", "未设置"}},
        Row{"interval beyond the calendar",
            with(fetchAt(6, 0, 1'000'000), digestOff()),
            wallClock(2025, 3, 1, 5, 0),
            {"未设置", "已暂停"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto texts =
            SchedulerService::nextTriggerDescriptions(row.workflow, row.lastFetch, now, shanghaiCalendar);
        EXPECT_EQ(texts, row.texts);
        if (row.workflow) {
            // Asks the due rule about the same inputs, so a change to one side alone fails here.
            // The row without a workflow has no schedule to ask about and is left out.
            const bool due = SchedulerService::shouldRunFetchSchedule(row.workflow->fetchSchedule, now,
                                                                      row.lastFetch, shanghaiCalendar);
            EXPECT_EQ(texts.fetch == "等待执行", due) << "the text and the due rule disagree";
        }
    }
}

TEST_F(SchedulerServiceTest, FirstLaunchAfterTheSlotWaitsForTheNextDay) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 16, 0));
    // The second argument sets the time from which slots count. At 16:00 it lies after today's
    // 14:47 slot, so that slot is not treated as missed.
    scheduler->start({workflow(workflowID(), fetchOff(), digestAt(14, 47))}, wallClock(2025, 3, 3, 16, 0));
    // True means that the tick was carried out, not that a job ran; a dropped tick returns false.
    EXPECT_TRUE(scheduler->tick(TickPolicy::allDue));
    EXPECT_TRUE(takeCalls().empty());

    clock().set(wallClock(2025, 3, 4, 14, 46));
    scheduler->tick(TickPolicy::allDue);
    EXPECT_TRUE(takeCalls().empty());
    clock().set(wallClock(2025, 3, 4, 14, 47));
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));
    clock().advance(1min);
    scheduler->tick(TickPolicy::allDue);
    EXPECT_TRUE(takeCalls().empty()) << "today's digest has run";
    // Here the last fetch is passed in as 4 March at 06:00, so the daily fetch moves on to 5
    // March. The digest slot of 14:47 is a minute past and moves on too.
    EXPECT_EQ(scheduler->nextTriggerDescriptions(workflow(workflowID(), fetchAt(6, 0), digestAt(14, 47)),
                                                 wallClock(2025, 3, 4, 6, 0)),
              (SchedulerService::NextTriggerDescriptions{"2025-03-05 06:00", "2025-03-05 14:47"}));
}

TEST_F(SchedulerServiceTest, MissedSlotOfTodayRunsAtTheFirstTickButEarlierDaysAreNotMadeUp) {
    const auto scheduler = makeScheduler();
    // The last digest is Saturday's, so Sunday's slot and today's were both missed. Exactly one
    // call is expected below, for today.
    addRun(workflowID(), RunKind::digest, wallClock(2025, 3, 1, 14, 47), wallClock(2025, 3, 1, 14, 50));
    clock().set(wallClock(2025, 3, 3, 15, 30)); // closed over the weekend and at today's slot
    scheduler->start({workflow(workflowID(), fetchOff(), digestAt(14, 47))}, wallClock(2025, 2, 1, 9, 0));
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));
    // The first tick's run wrote a row at 15:30, after the 14:47 slot, so the day now counts as
    // served.
    scheduler->tick(TickPolicy::allDue);
    EXPECT_TRUE(takeCalls().empty());
}

// The table fixes the order of jobs: earlier slot first, then fetch before digest, then the order
// of the list given to start(). Under mostRecentDueOnly just the job with the latest slot runs,
// and the fetch again wins a tie.
TEST_F(SchedulerServiceTest, JobsRunInSlotOrderFetchFirstAtEqualTimesAndWorkflowsInListOrder) {
    struct Row {
        const char* name;
        TickPolicy policy;
        FetchSchedule fetchA;
        DailySchedule digestA;
        FetchSchedule fetchB;
        DailySchedule digestB;
        std::vector<std::string> calls;
    };
    const std::array rows{
        Row{"same slot: fetch then digest",
            TickPolicy::allDue,
            fetchAt(14, 47),
            digestAt(14, 47),
            fetchOff(),
            digestOff(),
            {"fetch A", "digest A"}},
        Row{"digest 14:47 before fetch 15:00",
            TickPolicy::allDue,
            fetchAt(15, 0),
            digestAt(14, 47),
            fetchOff(),
            digestOff(),
            {"digest A", "fetch A"}},
        Row{"two workflows, one slot",
            TickPolicy::allDue,
            fetchOff(),
            digestAt(9, 0),
            fetchOff(),
            digestAt(9, 0),
            {"digest A", "digest B"}},
        Row{"earliest first across workflows",
            TickPolicy::allDue,
            fetchAt(15, 0),
            digestOff(),
            fetchAt(8, 0),
            digestAt(12, 0),
            {"fetch B", "digest B", "fetch A"}},
        Row{"most recent only",
            TickPolicy::mostRecentDueOnly,
            fetchAt(15, 0),
            digestAt(14, 47),
            fetchAt(8, 0),
            digestOff(),
            {"fetch A"}},
        Row{"most recent only, equal times: the fetch",
            TickPolicy::mostRecentDueOnly,
            fetchAt(15, 0),
            digestAt(15, 0),
            fetchOff(),
            digestOff(),
            {"fetch A"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows of the table share one database and one day, so runs left by the previous row
        // would make this row's jobs look done.
        raw().execute("DELETE FROM runs;");
        const auto scheduler = makeScheduler();
        clock().set(wallClock(2025, 3, 3, 15, 30));
        scheduler->start(
            {workflow(workflowID(), row.fetchA, row.digestA), workflow(secondID(), row.fetchB, row.digestB)},
            wallClock(2025, 3, 1, 0, 0));
        scheduler->tick(row.policy);
        EXPECT_EQ(takeCalls(), row.calls);
    }
}

TEST_F(SchedulerServiceTest, EachJobIsCheckedAgainRightBeforeItRuns) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 15, 30));
    scheduler->start({workflow(workflowID(), fetchAt(14, 47), digestAt(14, 47)),
                      workflow(secondID(), fetchOff(), digestAt(15, 0))},
                     wallClock(2025, 3, 1, 0, 0));
    // The fetch ends with a user's digest of A stored, and B deleted.
    duringRun = [&](RunKind kind, const std::string&) {
        if (kind == RunKind::fetch) {
            // Started at 15:30, after the 14:47 slot, this row already serves A's digest for
            // today, although the tick had found that digest due.
            addRun(workflowID(), RunKind::digest, clock().now(), clock().now() + 1min);
            // Calls start() in the middle of a tick with a list that lacks B, so the tick must
            // notice that a job it collected no longer has a workflow.
            scheduler->start({workflow(workflowID(), fetchAt(14, 47), digestAt(14, 47))},
                             wallClock(2025, 3, 1, 0, 0));
        }
    };
    scheduler->tick(TickPolicy::allDue);
    // Working through the jobs as collected would also have given "digest A" and "digest B".
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A"}));
}

TEST_F(SchedulerServiceTest, TickWhileAnotherIsInFlightIsDropped) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 15, 30));
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestOff())}, std::nullopt);
    std::vector<bool> nested;
    // The inner tick is called from within the outer one's run, so it must return at once; waiting
    // for the outer tick to finish would hang forever.
    duringRun = [&](RunKind, const std::string&) { nested.push_back(scheduler->tick(TickPolicy::allDue)); };
    EXPECT_TRUE(scheduler->tick(TickPolicy::allDue));
    EXPECT_EQ(nested, (std::vector<bool>{false}));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A"}));
    EXPECT_EQ(canExecuteCalls(), 1) << "a dropped tick asks nothing";
}

TEST_F(SchedulerServiceTest, NothingRunsWhenExecutionIsNotAllowedOrNothingIsWatched) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 15, 30));
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestAt(9, 0))}, std::nullopt);
    // Both slots have passed by 15:30, so the refusal alone keeps the jobs from running.
    setMayExecute(false);
    EXPECT_TRUE(scheduler->tick(TickPolicy::allDue));
    EXPECT_TRUE(takeCalls().empty());

    setMayExecute(true);
    // Without workflows a tick reads nothing: not even a missing runs table stops it.
    raw().execute("ALTER TABLE runs RENAME TO runs_elsewhere;");
    // The empty list replaces the earlier one. Execution is allowed again by now, so having no
    // workflows is the only reason left for the tick to do nothing.
    scheduler->start({}, std::nullopt);
    EXPECT_TRUE(scheduler->tick(TickPolicy::allDue));
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(SchedulerServiceTest, UnreadableRunTimesEndTheTickQuietlyAndTheNextStartsAfresh) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 15, 30));
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestOff()),
                      workflow(secondID(), fetchAt(6, 0), digestOff())},
                     std::nullopt);
    raw().execute("ALTER TABLE runs RENAME TO runs_elsewhere;");
    // The failed read must not escape as an exception: tick() still returns true and asks for
    // nothing.
    EXPECT_TRUE(scheduler->tick(TickPolicy::allDue));
    EXPECT_TRUE(takeCalls().empty());

    // Broken between the collection and the second job's check.
    raw().execute("ALTER TABLE runs_elsewhere RENAME TO runs;");
    duringRun = [&](RunKind, const std::string&) {
        raw().execute("ALTER TABLE runs RENAME TO runs_elsewhere;");
    };
    // Needed because the hook has just renamed the table: the default behaviour would then try to
    // insert a row into it and throw inside the run.
    setBehaviour(workflowID(), RunKind::fetch, RunBehaviour::failsBeforeRunRow);
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A"}));

    duringRun = nullptr;
    raw().execute("ALTER TABLE runs_elsewhere RENAME TO runs;");
    scheduler->tick(TickPolicy::allDue);
    // A is asked for again because its earlier run left no row and the run times could not be read
    // after it. A failure with a readable table is held back for the day instead, as the next test
    // shows.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A", "fetch B"}));
}

TEST_F(SchedulerServiceTest, FailureBeforeTheRunRowIsNotFiredAgainThatDay) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 14, 47));
    auto record = workflow(workflowID(), fetchOff(), digestAt(14, 47));
    scheduler->start({record}, wallClock(2025, 3, 1, 0, 0));
    setBehaviour(workflowID(), RunKind::digest, RunBehaviour::failsBeforeRunRow);
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));
    // Ticks at 14:48, 14:49 and 14:50. No row exists for today, so only the scheduler's own memory
    // of the attempt can keep the digest from firing again.
    for (int minute = 1; minute <= 3; ++minute) {
        clock().advance(1min);
        scheduler->tick(TickPolicy::allDue);
    }
    EXPECT_TRUE(takeCalls().empty()) << "not asked for again every minute";

    // A start with the same record keeps it remembered; a changed configuration tries again.
    scheduler->start({record}, wallClock(2025, 3, 1, 0, 0));
    scheduler->tick(TickPolicy::allDue);
    EXPECT_TRUE(takeCalls().empty());
    // The research profile has no part in the schedule, yet changing it lifts the block, since a
    // corrected configuration may now succeed.
    record.researchProfile = "改过的研究方向";
    scheduler->start({record}, wallClock(2025, 3, 1, 0, 0));
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));
    // The retry failed as well, so it must be remembered in the same way as the first attempt.
    scheduler->tick(TickPolicy::allDue);
    EXPECT_TRUE(takeCalls().empty());
    // Lifts the block by workflow id alone, without a new record or another start().
    scheduler->configurationChanged(workflowID());
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));

    // The next scheduled time: tomorrow's slot.
    clock().set(wallClock(2025, 3, 4, 14, 46));
    scheduler->tick(TickPolicy::allDue);
    EXPECT_TRUE(takeCalls().empty());
    clock().set(wallClock(2025, 3, 4, 14, 47));
    // Tomorrow's slot must fire even though today's failure was never cleared: the memory belongs
    // to one slot, not to the workflow.
    setBehaviour(workflowID(), RunKind::digest, RunBehaviour::writesRunRow);
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));
}

// Ticks fall at 06:00, 06:01, 06:02 and 06:03. The engine is busy at the first two, the third
// writes a row and the fourth finds it, so three calls are expected. A busy answer must not be
// remembered the way a failed attempt is.
TEST_F(SchedulerServiceTest, BusyEngineIsAskedAgainAtTheNextTick) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 6, 0));
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestOff())}, std::nullopt);
    setBehaviour(workflowID(), RunKind::fetch, RunBehaviour::engineBusy);
    scheduler->tick(TickPolicy::allDue);
    clock().advance(1min);
    scheduler->tick(TickPolicy::allDue);
    setBehaviour(workflowID(), RunKind::fetch, RunBehaviour::writesRunRow);
    clock().advance(1min);
    scheduler->tick(TickPolicy::allDue);
    clock().advance(1min);
    scheduler->tick(TickPolicy::allDue);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A", "fetch A", "fetch A"}));
}

TEST_F(SchedulerServiceTest, MinuteTimerTicksEveryIntervalAndEachStartReplacesIt) {
    const auto scheduler = makeScheduler();
    clock().set(wallClock(2025, 3, 3, 6, 0));
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestOff())}, std::nullopt);
    // Returns once the timer has entered its first wait, so the empty log below shows that start()
    // alone does not tick.
    timer.awaitWaits(1);
    EXPECT_TRUE(takeCalls().empty()) << "no tick before the first firing";
    EXPECT_EQ(timer.requested().back(), 60s);

    // The fake clock and the gate are independent: advancing sets the time the tick will see,
    // fire() ends the wait. The clock must move first, or the tick could read the old time.
    clock().advance(60s);
    timer.fire();
    awaitCalls(1);
    timer.awaitWaits(2); // the tick has ended
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A"}));
    EXPECT_EQ(timer.requested().back(), 60s);

    // A start 20 s into the period: the old wait ends, the new one is a whole period.
    clock().advance(20s);
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestAt(6, 0))}, std::nullopt);
    timer.awaitWaits(3);
    // The old wait has to end before the replacement begins, otherwise this count could still be 0
    // when the third wait is seen.
    EXPECT_EQ(timer.cancelled(), 1);
    EXPECT_EQ(timer.requested().back(), 60s);

    // A firing missed while a tick worked is gone: the next comes at the following period.
    duringRun = [&](RunKind, const std::string&) { clock().advance(90s); };
    clock().advance(60s);
    timer.fire();
    timer.awaitWaits(4);
    // The fetch already has a row for today, so the digest added by the second start() is the only
    // job left.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"digest A"}));
    // The period began at 06:01:20 and fired at 06:02:20, then the run moved the clock to
    // 06:03:50. The firing due at 06:03:20 is skipped, and the next one at 06:04:20 is 30 s away.
    EXPECT_EQ(timer.requested().back(), 30s);

    // An immediate tick comes before the wait.
    duringRun = nullptr;
    clock().set(wallClock(2025, 3, 4, 6, 0));
    // The third argument asks for a tick straight away, under the policy that follows it. Both
    // jobs have the 06:00 slot on the new day, so the most recent one is the fetch.
    scheduler->start({workflow(workflowID(), fetchAt(6, 0), digestAt(6, 0))}, std::nullopt, true,
                     TickPolicy::mostRecentDueOnly);
    // No fire() is needed: by the time the fifth wait begins the immediate tick is over, so its
    // single call is already in the log.
    timer.awaitWaits(5);
    awaitCalls(1);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"fetch A"}));
}

} // namespace
} // namespace vellicor
