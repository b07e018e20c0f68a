/*
 * Checks OnboardingPresenter as a plain mapping from stored state and a step to an OnboardingView,
 * with no window or widget involved. The tests fill an OnboardingTestState, call present for a
 * step and compare fields of the view with literal texts, while toggleWeekday and the
 * OnboardingSteps helpers are called directly. Tabled cases run in a loop, with SCOPED_TRACE
 * telling which row failed. A view is a snapshot, so a test that changes the state has to call
 * present again before it looks at the result.
 */
#include "Views/Onboarding/OnboardingPresenter.h"

#include "OnboardingTestState.h"

#include <array>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// One case: step, isSaving, error and status are the input, the rest is what the view must show.
// buttonsEnabled stands for both the finish and the skip button. The expected texts are UTF-8
// literals, decoded where they are compared.
struct OnboardingFrameRow {
    const char* name;
    OnboardingStep step;
    bool isSaving;
    std::optional<std::string> error;
    std::optional<std::string> status;
    const char* counter;
    bool showsBack;
    bool showsNext;
    const char* finishTitle;
    bool buttonsEnabled;
    std::optional<StatusBanner> banner;
};

TEST(OnboardingPresenterTest, TheFrameFollowsTheStepTheSaveAndTheBanners) {
    // The first step has no way back and the last no way forward; research is the third of five
    // steps, hence "3 / 5". The saving row differs from "last step" just in the finish title and
    // the disabled buttons, so navigation stays as it was. A message made of white space, the
    // ideographic space U+3000 included, counts as no message.
    const std::array rows{
        OnboardingFrameRow{"first step", OnboardingStep::subscriptions, false, std::nullopt, std::nullopt,
                           "步骤 1 / 5", false, true, "完成并开始使用", true, std::nullopt},
        OnboardingFrameRow{"middle step", OnboardingStep::research, false, std::nullopt, std::nullopt,
                           "步骤 3 / 5", true, true, "完成并开始使用", true, std::nullopt},
        OnboardingFrameRow{"last step", OnboardingStep::schedule, false, std::nullopt, std::nullopt,
                           "步骤 5 / 5", true, false, "完成并开始使用", true, std::nullopt},
        OnboardingFrameRow{"saving", OnboardingStep::schedule, true, std::nullopt, std::nullopt, "步骤 5 / 5",
                           true, false, "保存中...", false, std::nullopt},
        OnboardingFrameRow{"blank banners", OnboardingStep::model, false, " \n\t", "\u3000 ", "步骤 2 / 5",
                           true, true, "完成并开始使用", true, std::nullopt},
        OnboardingFrameRow{"status", OnboardingStep::outputs, false, std::nullopt, "设置已保存。",
                           "步骤 4 / 5", true, true, "完成并开始使用", true,
                           StatusBanner{QStringLiteral("设置已保存。"), false}},
        OnboardingFrameRow{"error hides status, shown as stored", OnboardingStep::subscriptions, false,
                           " 当前没有可保存的工作流。\n", "设置已保存。", "步骤 1 / 5", false, true,
                           "完成并开始使用", true,
                           StatusBanner{QStringLiteral(" 当前没有可保存的工作流。\n"), true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh state per row keeps one row's messages and saving flag out of the next.
        OnboardingTestState state;
        state.workflows.isSaving = row.isSaving;
        state.setBanners(row.error, row.status);
        const OnboardingView view = state.present(row.step);
        EXPECT_EQ(view.counter, QString::fromUtf8(row.counter));
        EXPECT_EQ(view.showsBack, row.showsBack);
        EXPECT_EQ(view.showsNext, row.showsNext);
        EXPECT_EQ(view.finishTitle, QString::fromUtf8(row.finishTitle));
        EXPECT_EQ(view.finishEnabled, row.buttonsEnabled);
        EXPECT_EQ(view.skipEnabled, row.buttonsEnabled);
        // Compares text and flag together; the flag is true for an error, false for a status.
        // Blank checks must not alter the text: the last row keeps its leading space and its
        // trailing newline.
        EXPECT_EQ(view.banner, row.banner);
        ASSERT_EQ(view.tabs.size(), 5U);
        for (const OnboardingTab& tab : view.tabs) {
            EXPECT_EQ(tab.isCurrent, tab.step == row.step);
        }
    }

    // With a workflow selected the banners are its own; the global ones stay out.
    OnboardingTestState state;
    state.setBanners("全局错误", "全局状态");
    state.workflows.selectedWorkflowID = "wf";
    // A selected workflow without messages of its own gives no banner; it does not fall back to
    // the global texts.
    EXPECT_EQ(state.present(OnboardingStep::model).banner, std::nullopt);
    state.messages.workflowStatusMessagesByID["wf"] = "设置已保存。";
    EXPECT_EQ(state.present(OnboardingStep::model).banner,
              (StatusBanner{QStringLiteral("设置已保存。"), false}));
    // An error outranks a status in the table above, but one filed under another workflow's id
    // must not displace this workflow's status.
    state.messages.workflowErrorMessagesByID["other"] = "别的工作流";
    EXPECT_EQ(state.present(OnboardingStep::model).banner,
              (StatusBanner{QStringLiteral("设置已保存。"), false}));
}

TEST(OnboardingPresenterTest, StepsTabsAndIntroductions) {
    const OnboardingTestState state;
    const OnboardingView first = state.present(OnboardingStep::subscriptions);
    // Listed in step order, which ties three numberings together. For "报告定制" the index is 2, the
    // tab shows "3" and raw value 2 gives back the same step.
    const std::array titles{"文献订阅", "大模型设置", "报告定制", "输出", "定时"};
    for (std::size_t index = 0; index < titles.size(); ++index) {
        EXPECT_EQ(first.tabs[index].title, QString::fromUtf8(titles[index]));
        EXPECT_EQ(first.tabs[index].number, QString::number(index + 1));
        EXPECT_EQ(OnboardingSteps::fromRawValue(static_cast<int>(index)), first.tabs[index].step);
    }
    // Valid raw values run from 0 to 4, and a value on either side gives nothing instead of the
    // nearest step. In the same way next and previous stop at the ends and do not wrap round.
    EXPECT_EQ(OnboardingSteps::fromRawValue(-1), std::nullopt);
    EXPECT_EQ(OnboardingSteps::fromRawValue(5), std::nullopt);
    EXPECT_EQ(OnboardingSteps::next(OnboardingStep::schedule), std::nullopt);
    EXPECT_EQ(OnboardingSteps::previous(OnboardingStep::subscriptions), std::nullopt);
    EXPECT_EQ(OnboardingSteps::next(OnboardingStep::model), OnboardingStep::research);
    EXPECT_EQ(OnboardingSteps::previous(OnboardingStep::model), OnboardingStep::subscriptions);

    // The heading of a step and the title of its tab have to stay the same text, so renaming one
    // without the other fails here.
    for (const OnboardingStep step : OnboardingSteps::all) {
        SCOPED_TRACE(static_cast<int>(step));
        EXPECT_EQ(state.present(step).introTitle, OnboardingSteps::tabTitle(step));
    }
    EXPECT_EQ(
        state.present(OnboardingStep::research).introSubtitle,
        QStringLiteral("研究方向现在不是必填项；如果留空，报告结构里的“与研究方向的相关性”会自动不可选。"));
    EXPECT_EQ(state.present(OnboardingStep::schedule).introSubtitle,
              QStringLiteral("抓取与日报现在分开设置：抓取按“每 N 天 + 时间”运行，日报按周计划运行。"
                             "应用完全退出后，定时不会继续执行。"));
}

// The draft reaches the view with its leading space, so what the user is typing is not changed
// under the cursor. A refusal of blanks alone becomes an empty string, which the view uses for "no
// error".
TEST(OnboardingPresenterTest, ResearchStepShowsTopicsDraftAndRefusal) {
    OnboardingTestState state;
    state.research.researchTopics = {"催化", "电池"};
    state.research.researchTopicDraft = " 电池";
    state.research.researchTopicError = "这个研究方向已经添加过了。";
    OnboardingView view = state.present(OnboardingStep::research);
    EXPECT_EQ(view.researchTopics, (QStringList{QStringLiteral("催化"), QStringLiteral("电池")}));
    EXPECT_EQ(view.researchTopicDraft, QStringLiteral(" 电池"));
    EXPECT_EQ(view.researchTopicError, QStringLiteral("这个研究方向已经添加过了。"));
    state.research.researchTopicError = "  ";
    view = state.present(OnboardingStep::research);
    EXPECT_TRUE(view.researchTopicError.isEmpty());
}

TEST(OnboardingPresenterTest, ScheduleStepIntervalLabelsAndWeekdays) {
    // One and two days have wordings of their own; from three on the number is written out. Values
    // outside 1 to 30 are shown as the nearer end: 0 reads like 1, and 99 reads like 30.
    const std::array<std::pair<std::int64_t, const char*>, 6> intervals{{{1, "抓取间隔：每天"},
                                                                         {2, "抓取间隔：隔天"},
                                                                         {3, "抓取间隔：每 3 天"},
                                                                         {30, "抓取间隔：每 30 天"},
                                                                         {0, "抓取间隔：每天"},
                                                                         {99, "抓取间隔：每 30 天"}}};
    for (const auto& [days, label] : intervals) {
        SCOPED_TRACE(days);
        OnboardingTestState state;
        state.workflows.fetchIntervalDays = days;
        EXPECT_EQ(state.present(OnboardingStep::schedule).fetchIntervalLabel, QString::fromUtf8(label));
    }

    OnboardingTestState state;
    // The week is laid out from Monday to Sunday whatever is selected, so these two days land at
    // index 0 and index 6, and Tuesday at index 1 stays off.
    state.workflows.digestWeekdays = {ScheduleWeekday::monday, ScheduleWeekday::sunday};
    const OnboardingView view = state.present(OnboardingStep::schedule);
    // Stops the test here if the list is short, because the checks below index into it.
    ASSERT_EQ(view.weekdays.size(), 7U);
    EXPECT_EQ(view.weekdays.front().label, QStringLiteral("周一"));
    EXPECT_EQ(view.weekdays.back().label, QStringLiteral("周日"));
    EXPECT_TRUE(view.weekdays.front().isSelected);
    EXPECT_FALSE(view.weekdays[1].isSelected);
    EXPECT_TRUE(view.weekdays.back().isSelected);
}

// toggleWeekday returns the new set and leaves the one passed in alone. Taking away the last
// remaining day is refused, so a toggle cannot leave a schedule without a day. An empty set is
// still accepted as input and simply gains the day.
TEST(OnboardingPresenterTest, ToggleWeekdayKeepsAtLeastOneDay) {
    using Days = std::set<ScheduleWeekday>;
    struct ToggleRow {
        const char* name;
        Days before;
        ScheduleWeekday day;
        Days after;
    };
    const std::array rows{
        ToggleRow{
            "only day stays", {ScheduleWeekday::friday}, ScheduleWeekday::friday, {ScheduleWeekday::friday}},
        ToggleRow{"unselected is added",
                  {ScheduleWeekday::friday},
                  ScheduleWeekday::monday,
                  {ScheduleWeekday::monday, ScheduleWeekday::friday}},
        ToggleRow{"selected among others is removed",
                  {ScheduleWeekday::monday, ScheduleWeekday::friday},
                  ScheduleWeekday::monday,
                  {ScheduleWeekday::friday}},
        ToggleRow{"empty set gains the day", {}, ScheduleWeekday::sunday, {ScheduleWeekday::sunday}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OnboardingPresenter::toggleWeekday(row.day, row.before), row.after);
    }
}

} // namespace
} // namespace vellicor::test
