/*
 * Checks the logic behind the run plan editor with plain calls and no widgets. A stored workflow
 * is turned into a draft, the draft into the view that is shown, and the draft again into the two
 * schedules to save. The current time is passed in as an argument, so the drafts do not depend on
 * the clock. The other tests cover the time zone caption, the weekday chips and the suggested
 * fetch time.
 */
#include "Views/Settings/ScheduleEditorPresenter.h"

#include <array>
#include <set>
#include <string>

#include <QString>
#include <QTime>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// The fetch plan is on and the report plan off, and their times differ, so a draft that mixed up
// the two would fail. The fetch plan reads as 8:05 every 2 days.
WorkflowRecord scheduleEditorWorkflow() {
    WorkflowRecord workflow;
    workflow.id = "wf-1";
    workflow.name = "肿瘤免疫";
    workflow.fetchSchedule = FetchSchedule(true, 8, 5, 2);
    workflow.digestSchedule =
        DailySchedule(false, 18, 30, {ScheduleWeekday::monday, ScheduleWeekday::friday});
    return workflow;
}

TEST(ScheduleEditorPresenterTest, TheDraftStartsFromTheWorkflowsSchedules) {
    const auto draft = ScheduleEditorPresenter::initialDraft(scheduleEditorWorkflow(), QTime(12, 0));
    EXPECT_EQ(draft.fetchTime, QTime(8, 5));
    EXPECT_EQ(draft.digestTime, QTime(18, 30));
    EXPECT_EQ(draft.interval, 2);
    EXPECT_EQ(draft.weekdays, (std::set{ScheduleWeekday::monday, ScheduleWeekday::friday}));
    EXPECT_TRUE(draft.fetchEnabled);
    EXPECT_FALSE(draft.digestEnabled);
    EXPECT_FALSE(draft.saving);
    EXPECT_FALSE(draft.error.has_value());

    // A stored report time that is no time of day opens at the current time.
    auto odd = scheduleEditorWorkflow();
    // Hour 25 with the stored minute 30 makes no valid time, and the fallback replaces both parts:
    // 12:07 is expected, not 12:30.
    odd.digestSchedule.hour = 25;
    EXPECT_EQ(ScheduleEditorPresenter::initialDraft(odd, QTime(12, 7)).digestTime, QTime(12, 7));
}

TEST(ScheduleEditorPresenterTest, TheViewFollowsTheDraft) {
    struct Row {
        const char* name;
        bool fetchEnabled;
        bool saving;
        std::optional<QString> error;
        std::int64_t interval;
        QString saveLabel;
        QString intervalLabel;
        std::optional<QString> shownError;
    };
    const std::array rows{
        Row{"idle", true, false, std::nullopt, 1, QStringLiteral("保存计划"),
            QStringLiteral("每 1 天抓取一次"), std::nullopt},
        Row{"saving", true, true, std::nullopt, 3, QStringLiteral("保存中…"),
            QStringLiteral("每 3 天抓取一次"), std::nullopt},
        Row{"failed", false, false, QStringLiteral("工作流已切换，请重新打开计划设置。"), 45,
            QStringLiteral("保存计划"), QStringLiteral("每 45 天抓取一次"),
            QStringLiteral("工作流已切换，请重新打开计划设置。")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh draft, so the error or saving flag of one row cannot reach
        // the next.
        auto draft = ScheduleEditorPresenter::initialDraft(scheduleEditorWorkflow(), QTime(12, 0));
        draft.fetchEnabled = row.fetchEnabled;
        draft.saving = row.saving;
        draft.error = row.error;
        draft.interval = row.interval;
        const auto view = ScheduleEditorPresenter::present(draft, QStringLiteral("肿瘤免疫"),
                                                           QStringLiteral("Asia/Shanghai"));
        EXPECT_EQ(view.subtitle, QStringLiteral("肿瘤免疫"));
        EXPECT_EQ(view.fetchEnabled, row.fetchEnabled);
        EXPECT_FALSE(view.digestEnabled);
        EXPECT_EQ(view.saveLabel, row.saveLabel);
        // Only a running save locks the sheet. The failed row has an error and its fetch plan off,
        // yet stays enabled so that the user can try again.
        EXPECT_EQ(view.sheetEnabled, !row.saving);
        EXPECT_EQ(view.intervalLabel, row.intervalLabel);
        EXPECT_EQ(view.error, row.shownError);
        // The array runs from Monday at index 0, so Monday and Friday of the shared workflow are
        // indexes 0 and 4.
        EXPECT_EQ(view.weekdaySelected, (std::array{true, false, false, false, true, false, false}));
    }
}

TEST(ScheduleEditorPresenterTest, TheCaptionNamesTheTimeZone) {
    for (const auto* zone : {"Asia/Shanghai", "Europe/Berlin", "UTC"}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(
            ScheduleEditorPresenter::caption(QString::fromLatin1(zone)),
            QString::fromLatin1(zone) +
                QStringLiteral(
                    " · 应用保持运行且电脑唤醒时执行。暂停计划不影响手动运行，也不会中止已经开始的任务。"));
    }
}

TEST(ScheduleEditorPresenterTest, AWeekdayChipTogglesButNeverEmptiesTheSet) {
    using enum ScheduleWeekday;
    struct Row {
        std::set<ScheduleWeekday> before;
        ScheduleWeekday day;
        std::set<ScheduleWeekday> after;
    };
    // Taking away the only day returns the set unchanged. With two days Monday can go, and an
    // unchosen day is added.
    const std::array rows{
        Row{{monday}, monday, {monday}},
        Row{{monday, friday}, monday, {friday}},
        Row{{monday}, sunday, {monday, sunday}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.day));
        EXPECT_EQ(ScheduleEditorPresenter::toggledWeekday(row.before, row.day), row.after);
    }
}

TEST(ScheduleEditorPresenterTest, TheSuggestedFetchTimeLiesInTheMorningAndVaries) {
    std::set<int> minutes;
    for (int index = 0; index < 200; ++index) {
        const auto time = ScheduleEditorPresenter::suggestedFetchTime("6F9619FF-8B86-D011-B42D-00C04FC964" +
                                                                      std::to_string(index));
        ASSERT_TRUE(time.isValid());
        EXPECT_GE(time, QTime(6, 0));
        EXPECT_LE(time, QTime(10, 59));
        // Counted from midnight, 6:00 is 360 and 10:59 is 659, which leaves 300 possible minutes.
        minutes.insert(time.hour() * 60 + time.minute());
    }
    // 200 evenly spread picks from 300 minutes would give about 146 different ones, so 50 leaves
    // wide room. A time that varied only by hour would give at most 5.
    EXPECT_GT(minutes.size(), 50U);
}

TEST(ScheduleEditorPresenterTest, SavingKeepsWhatIsShownAndLetsTheTypesNormalise) {
    auto draft = ScheduleEditorPresenter::initialDraft(scheduleEditorWorkflow(), QTime(12, 0));
    draft.fetchEnabled = false;
    draft.digestEnabled = false;
    draft.interval = 45;
    const auto [fetch, digest] = ScheduleEditorPresenter::schedules(draft);
    // The expected value goes through the same constructor, so the test holds whatever that does
    // with an interval of 45.
    EXPECT_EQ(fetch, FetchSchedule(false, 8, 5, 45));
    EXPECT_EQ(digest, DailySchedule(false, 18, 30, {ScheduleWeekday::monday, ScheduleWeekday::friday}));

    // A time the picker could not give counts as midnight.
    draft.fetchTime = QTime();
    draft.weekdays.clear();
    const auto [midnight, everyDay] = ScheduleEditorPresenter::schedules(draft);
    // An invalid QTime gives -1 for hour and minute, so both have to become 0 on the way into the
    // schedule. The emptied weekday set becomes every day.
    EXPECT_EQ(midnight.hour, 0);
    EXPECT_EQ(midnight.minute, 0);
    EXPECT_EQ(everyDay.weekdays, scheduleWeekdayAllCases());
}

} // namespace
