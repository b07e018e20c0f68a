/*
 * Checks how schedule times are bounded, moved off taken report minutes and suggested at random.
 * The first two tests call the static rules with plain values; the others go through a model and
 * read the result from the returned schedule or from the workflow store. A report time may collide
 * with workflows passed in, held in the store or saved in the database, and each of these sources
 * has its own test. Inputs out of range are either pulled to a bound or ignored, depending on the
 * field.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Domain/WorkflowScheduleDefaults.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace vellicor {
namespace {

using test::AppModelTest;
using test::awaitTask;

// Builds a record with just an id and a report schedule. The weekday set is left empty, and a
// disabled schedule can be asked for because it still occupies its minute.
WorkflowRecord reportingAt(const std::string& id, int hour, int minute, bool enabled = true) {
    WorkflowRecord workflow;
    workflow.id = id;
    workflow.digestSchedule = DailySchedule(enabled, hour, minute, {});
    return workflow;
}

TEST(ScheduleEditorValuesRules, ATakenReportMinuteMovesToTheNextFreeOne) {
    struct Case {
        const char* name;
        int hour;
        int minute;
        std::vector<WorkflowRecord> others;
        int expectedHour;
        int expectedMinute;
        std::optional<std::string> message;
    };
    // The midnight row needs two steps: 23:59 is held by b and 00:00 by c, so the search crosses
    // midnight and stops at 00:01. A row whose time stays put expects no message.
    const std::array cases{
        Case{"14:47 taken",
             14,
             47,
             {reportingAt("b", 14, 47)},
             14,
             48,
             "日报时间与其他工作流冲突，已自动调整为 14:48。"},
        Case{"14:48 free", 14, 48, {reportingAt("b", 14, 47)}, 14, 48, std::nullopt},
        Case{"23:59 wraps",
             23,
             59,
             {reportingAt("b", 23, 59), reportingAt("c", 0, 0)},
             0,
             1,
             "日报时间与其他工作流冲突，已自动调整为 00:01。"},
        Case{"disabled still blocks",
             9,
             0,
             {reportingAt("b", 9, 0, false)},
             9,
             1,
             "日报时间与其他工作流冲突，已自动调整为 09:01。"},
        Case{"own stored minute ignored", 9, 0, {reportingAt("a", 9, 0)}, 9, 0, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The last argument is the id of the workflow being edited. A record with that id is not a
        // conflict, which is why 09:00 stays 09:00 when its only holder is "a" itself.
        const auto result = ScheduleEditorValues::deconflictedDigestSchedule(
            DailySchedule(true, row.hour, row.minute, {}), row.others, "a");
        EXPECT_EQ(result.schedule.hour, row.expectedHour);
        EXPECT_EQ(result.schedule.minute, row.expectedMinute);
        EXPECT_EQ(result.adjustmentMessage, row.message);
        // The schedule went in with no weekdays and comes out with seven, so an empty set means
        // daily.
        EXPECT_EQ(result.schedule.weekdays.size(), 7u);
    }
}

TEST(ScheduleEditorValuesRules, PickerTimesKeepTheirWallClockOnDaylightSavingDays) {
    const LocalCalendar berlin("Europe/Berlin");
    // 2026-03-29: 02:00 to 03:00 does not exist in Berlin; 2026-10-25: 02:00 to 03:00 occurs twice.
    const auto springDay = berlin.date({2026, 3, 29, 12, 0, 0, 1}).value();
    // Noon lies outside the changed hour on both days, so each reference date is unambiguous.
    const auto autumnDay = berlin.date({2026, 10, 25, 12, 0, 0, 1}).value();
    struct Case {
        std::int64_t hour;
        std::int64_t minute;
        Date now;
        QTime expected;
    };
    // 02:30 must come back unchanged on the day that skips it and on the day that has it twice.
    // Hour 24 and minute -1 are no clock times, and both fall back to 12:00.
    const std::array cases{
        Case{2, 30, springDay, QTime(2, 30)},   Case{2, 30, autumnDay, QTime(2, 30)},
        Case{23, 59, springDay, QTime(23, 59)}, Case{24, 0, springDay, QTime(12, 0)},
        Case{7, -1, autumnDay, QTime(12, 0)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.hour << ":" << row.minute);
        EXPECT_EQ(ScheduleEditorValues::pickerTime(row.hour, row.minute, row.now, berlin), row.expected);
    }
}

class ScheduleEditorValuesTest : public AppModelTest {};

TEST_F(ScheduleEditorValuesTest, TheEditorBuildsBoundedSchedulesAndFreeSuggestions) {
    const auto model = makeModel();
    auto& values = model->scheduleEditorValues();
    // Only the lower bound applies here: 0 and -3 become 1, while 45 is kept. The setter tested
    // further down also caps the value at 30.
    for (const auto& [given, stored] : std::array{std::pair(0, 1), std::pair(-3, 1), std::pair(45, 45)}) {
        EXPECT_EQ(values.makeFetchSchedule(QTime(6, 5), given).intervalDays, stored);
    }
    const auto digest = values.makeDigestSchedule(QTime(14, 47), {});
    EXPECT_EQ(digest.weekdays.size(), 7u);
    EXPECT_EQ(digest.weekdays.front(), ScheduleWeekday::monday);

    // The time is random, so one draw would prove little. Twenty draws sample the range from 06:00
    // to 10:59, both ends allowed.
    for (int round = 0; round < 20; ++round) {
        values.randomizeFetchScheduleTime();
        const auto fetch = model->workflowStore().state().fetchTime;
        EXPECT_GE(fetch, QTime(6, 0));
        EXPECT_LE(fetch, QTime(10, 59));
    }

    // Every minute from 12:00 to 20:59 but 17:13 is taken by others.
    std::vector<WorkflowRecord> others;
    // The range holds 540 minutes, 720 to 1259, and 539 of them get an owner. The one left out is
    // 17 * 60 + 13 = 1033, which makes the random choice predictable.
    for (int minute = 720; minute < 1260; ++minute) {
        if (minute != 17 * 60 + 13) {
            others.push_back(reportingAt("o" + std::to_string(minute), minute / 60, minute % 60));
        }
    }
    // These records are put in the store's state and not in the database, so the draw has to look
    // there for taken minutes.
    model->workflowStore().update([&](WorkflowStoreState& state) { state.workflows = others; });
    values.randomizeDigestScheduleTime();
    EXPECT_EQ(model->workflowStore().state().digestTime, QTime(17, 13));
}

TEST_F(ScheduleEditorValuesTest, TheGuidesFieldsKeepTheirBounds) {
    const auto model = makeModel();
    auto& values = model->scheduleEditorValues();
    const auto& store = model->workflowStore().state();
    // Both bounds show here: 0 is raised to 1, 31 is lowered to 30, and 12 passes through.
    for (const auto& [given, stored] : std::array{std::pair(0, 1), std::pair(12, 12), std::pair(31, 30)}) {
        values.setFetchIntervalDays(given);
        EXPECT_EQ(store.fetchIntervalDays, stored);
    }
    values.setFetchTime(QTime(7, 30));
    // A default-constructed QTime is invalid, so the 07:30 set just before must survive.
    values.setFetchTime(QTime());
    EXPECT_EQ(store.fetchTime, QTime(7, 30)) << "an invalid time changes nothing";
    values.setDigestTime(QTime(15, 5));
    values.setDigestTime(QTime());
    EXPECT_EQ(store.digestTime, QTime(15, 5));
    values.setDigestWeekdays({ScheduleWeekday::tuesday});
    values.setDigestWeekdays({});
    EXPECT_EQ(store.digestWeekdays, std::set<ScheduleWeekday>{ScheduleWeekday::tuesday})
        << "the report plan keeps at least one day";
}

TEST_F(ScheduleEditorValuesTest, SavingAgainstAStoredReportTimeMovesThePicker) {
    const auto model = makeModel();
    auto& database = *model->services().database;
    auto first = database.workflows().listWorkflows().front();
    auto second = database.workflows().createWorkflow("第二个");
    // The first workflow takes 14:47 in the database after the model was made, and the test asks
    // for no reload, so the check below has to find the conflict in storage.
    database.workflows().saveSchedules(first.id, first.fetchSchedule, DailySchedule(true, 14, 47, {}));

    // Passing the second workflow's id makes the first one count as another workflow, so its 14:47
    // blocks the requested time.
    const auto moved =
        awaitTask(model->scheduleEditorValues().normalizedDigestSchedule(QTime(14, 47), {}, second.id));

    EXPECT_EQ(moved.adjustmentMessage, "日报时间与其他工作流冲突，已自动调整为 14:48。");
    // Besides returning the moved schedule, the call also changes the picker's own value in the
    // store.
    EXPECT_EQ(model->workflowStore().state().digestTime, QTime(14, 48));
}

} // namespace
} // namespace vellicor
