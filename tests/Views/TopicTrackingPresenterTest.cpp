/*
 * Checks the two presenters that turn tracking and editor state into the texts, flags and options
 * drawn on screen. No widget, agent or event loop is involved: each test fills a state struct,
 * calls a presenter function and compares the result. Tables cover the rules that depend on
 * several inputs at once, while the longer tests change one state step by step to show which input
 * wins. Times are read in UTC where dates are compared, so results do not depend on the machine's
 * zone.
 */
#include "Views/Sources/TopicTrackingPresenter.h"
#include "Views/Sources/TrackingTopicEditorPresenter.h"

#include "Views/TopicTrackingTestState.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

using namespace vellicor;

namespace {

// Without a status the topic has no run at all, which differs from a run in any state. The
// creation time feeds the timing line and the count of 4 feeds the recommended text.
TrackingTopic topicWithRun(std::optional<std::string> status, std::optional<bool> resumable = std::nullopt,
                           std::int64_t interval = 720) {
    TrackingTopic topic;
    topic.id = "t1";
    topic.name = "预测心智";
    topic.question = "预测加工如何解释知觉？";
    topic.intervalHours = interval;
    topic.workflowId = "wf";
    if (status) {
        TrackingAgentRun run;
        run.id = "run-1";
        run.status = *status;
        run.createdAt = "2026-12-01T08:05:00.000Z";
        run.recommendedCount = 4;
        run.resumable = resumable;
        topic.latestRun = run;
    }
    return topic;
}

// Selects the workflow that topicWithRun() binds its topics to, so they pass the presenter's
// filter and appear as cards.
test::TopicTrackingTestState signedIn(std::vector<TrackingTopic> topics) {
    test::TopicTrackingTestState state;
    state.selectWorkflow("wf");
    state.signIn(std::move(topics));
    return state;
}

TEST(TopicTrackingPresenter, BadgeProgressAndCheckButtonFollowTheLatestRun) {
    struct Case {
        std::optional<std::string> status;
        // A given value overrides what the status implies: a failed run with false offers a fresh
        // check, and a succeeded one with true offers to continue. Left unset, partial, failed and
        // interrupted runs can be continued.
        std::optional<bool> resumable;
        std::int64_t interval;
        const char* badge;
        const char* check;
        bool inProgress;
        const char* progress;
    };
    // The interval shows in the badge only when the run has nothing more pressing to say: a
    // succeeded run at 0 hours reads as on demand, a topic without a run at 168 hours as checked
    // regularly.
    const std::array cases{
        Case{"queued", std::nullopt, 720, "等待执行", "正在检查", true,
             "已安排检查，可以关闭应用，稍后查看结果。"},
        Case{"running", std::nullopt, 720, "云端检查中", "正在检查", true,
             "正在寻找并核查相关文献，可以稍后回来查看。"},
        Case{"partial", std::nullopt, 720, "部分完成", "继续检查", false,
             "本轮尚未完成，点击“继续检查”可从已保存的进度接着处理。已通过核查的文献照常入库。"},
        Case{"failed", std::nullopt, 720, "等待继续检查", "继续检查", false,
             "本轮尚未完成，点击“继续检查”可从已保存的进度接着处理。已通过核查的文献照常入库。"},
        Case{"failed", false, 720, "等待继续检查", "立即检查", false,
             "本轮尚未完成，点击“继续检查”可从已保存的进度接着处理。已通过核查的文献照常入库。"},
        Case{"interrupted", std::nullopt, 720, "等待继续检查", "继续检查", false,
             "本轮尚未完成，点击“继续检查”可从已保存的进度接着处理。已通过核查的文献照常入库。"},
        Case{"succeeded", true, 0, "按需检查", "继续检查", false,
             "本轮检查已完成，相关文献将自动加入文献库。"},
        Case{"succeeded", std::nullopt, 0, "按需检查", "立即检查", false,
             "本轮检查已完成，相关文献将自动加入文献库。"},
        Case{std::nullopt, std::nullopt, 168, "定期检查中", "立即检查", false,
             "等待首次检查，核查通过的文献将自动入库。"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status.value_or("<no run>"));
        const auto view = TopicTrackingPresenter::present(
            signedIn({topicWithRun(testCase.status, testCase.resumable, testCase.interval)}).inputs(),
            QTimeZone::utc());
        // Must stop the test on a mismatch, since front() on an empty list is undefined.
        ASSERT_EQ(view.cards.size(), 1u);
        const auto& card = view.cards.front();
        EXPECT_EQ(card.badge, QString::fromUtf8(testCase.badge));
        EXPECT_EQ(card.checkTitle, QString::fromUtf8(testCase.check));
        EXPECT_EQ(card.checkInProgress, testCase.inProgress);
        EXPECT_EQ(card.progress, QString::fromUtf8(testCase.progress));
        // Edit, remove and check are all locked while a run is queued or running, and open again
        // in every other state of the table.
        EXPECT_EQ(card.editEnabled, !testCase.inProgress);
        EXPECT_EQ(card.removeEnabled, !testCase.inProgress);
        EXPECT_EQ(card.checkEnabled, !testCase.inProgress);
        // A run in progress does not lock the interval. An action under way does, as the busy view
        // in a later test shows.
        EXPECT_TRUE(card.intervalEnabled);
        EXPECT_EQ(card.editHelp, testCase.inProgress ? QStringLiteral("本轮检查完成后可编辑研究问题")
                                                     : QStringLiteral("修改研究问题与关注范围"));
    }
}

TEST(TopicTrackingPresenter, IntervalTitlesTimingAndDates) {
    struct IntervalCase {
        std::int64_t hours;
        const char* title;
    };
    // 720 and 0 have names of their own. Other values are cut to whole days: 168 / 24 = 7, and 36
    // / 24 = 1 with the remainder dropped.
    for (const auto& testCase : std::array{IntervalCase{720, "每月"}, IntervalCase{0, "手动"},
                                           IntervalCase{168, "每 7 天"}, IntervalCase{36, "每 1 天"}}) {
        SCOPED_TRACE(testCase.hours);
        EXPECT_EQ(TopicTrackingPresenter::intervalTitle(testCase.hours), QString::fromUtf8(testCase.title));
    }
    const auto utc = QTimeZone::utc();
    // Timestamps are accepted with or without milliseconds, and the hour is shown on a 12-hour
    // clock, so 15:30 becomes 3:30 in the afternoon.
    EXPECT_EQ(TopicTrackingPresenter::date("2026-12-01T08:05:00.000Z", utc),
              QStringLiteral("12月1日 上午8:05"));
    EXPECT_EQ(TopicTrackingPresenter::date("2026-12-01T15:30:00Z", utc), QStringLiteral("12月1日 下午3:30"));
    // Text that is no timestamp passes through unchanged, so an unexpected value from the agent
    // still shows.
    EXPECT_EQ(TopicTrackingPresenter::date("下周一", utc), QStringLiteral("下周一"));
    EXPECT_EQ(TopicTrackingPresenter::date("", utc), QString());

    // The interval is 720 here, yet the line says automatic checks are off: it goes by the missing
    // next due time, not by the interval.
    auto topic = topicWithRun(std::nullopt);
    EXPECT_EQ(TopicTrackingPresenter::timing(topic, utc), QStringLiteral("已关闭自动检查"));
    topic = topicWithRun("succeeded");
    EXPECT_EQ(TopicTrackingPresenter::timing(topic, utc),
              QStringLiteral("最近检查 12月1日 上午8:05 · 已关闭自动检查"));
    // A due time replaces the notice that checks are off. It goes through the same date function,
    // so "soon" stays as it is.
    topic.nextDue = "soon";
    EXPECT_EQ(TopicTrackingPresenter::timing(topic, utc),
              QStringLiteral("最近检查 12月1日 上午8:05 · 下次检查 soon"));
}

TEST(TopicTrackingPresenter, PanelsCardsAndFooter) {
    // A state not yet loaded shows the loading panel, whatever its other fields would lead to.
    const test::TopicTrackingTestState loading;
    EXPECT_EQ(TopicTrackingPresenter::present(loading.inputs()).panel, TopicTrackingPanel::loading);

    test::TopicTrackingTestState signedOut;
    signedOut.tracking.hasLoaded = true;
    signedOut.tracking.errorMessage = "云端追踪暂不可用（503）。";
    const auto signedOutView = TopicTrackingPresenter::present(signedOut.inputs());
    EXPECT_EQ(signedOutView.panel, TopicTrackingPanel::signedOut);
    EXPECT_TRUE(signedOutView.cards.empty());
    EXPECT_FALSE(signedOutView.showsFooter);
    // An error is reported beside the signed-out panel, not hidden by it.
    EXPECT_TRUE(signedOutView.errorText);

    // Neither topic belongs to the selected "wf": one is bound to another workflow and one to
    // none. The result must be the set-up panel, not a list of strangers.
    auto other = topicWithRun(std::nullopt);
    other.workflowId = "other";
    auto unbound = topicWithRun(std::nullopt);
    unbound.id = "unbound";
    unbound.workflowId.reset();
    auto empty = signedIn({other, unbound});
    const auto emptyView = TopicTrackingPresenter::present(empty.inputs());
    EXPECT_EQ(emptyView.panel, TopicTrackingPanel::setUp);
    EXPECT_TRUE(emptyView.setUpEnabled);
    EXPECT_TRUE(emptyView.cards.empty());

    // With nothing selected, a topic without a workflow is the match, so the unbound one appears
    // and the one bound to "other" stays hidden.
    empty.workflows.selectedWorkflowID.reset();
    const auto noSelection = TopicTrackingPresenter::present(empty.inputs());
    ASSERT_EQ(noSelection.cards.size(), 1u);
    EXPECT_EQ(noSelection.cards.front().topic.id, "unbound");
    EXPECT_TRUE(noSelection.showsFooter);

    auto listed = signedIn({topicWithRun("succeeded")});
    listed.tracking.importedCounts = {{"t1", 12}};
    // An action under way locks refresh, interval and check together, even though the card's run
    // has already succeeded.
    listed.tracking.isPerformingAction = true;
    const auto busy = TopicTrackingPresenter::present(listed.inputs());
    EXPECT_EQ(busy.panel, TopicTrackingPanel::none);
    EXPECT_FALSE(busy.refreshEnabled);
    // The imported number comes from the counts kept per topic id, the recommended one from the
    // latest run, so 12 and 4 can differ.
    EXPECT_EQ(busy.cards.front().importedText, QStringLiteral("12 篇"));
    EXPECT_EQ(busy.cards.front().recommendedText, QStringLiteral("4 篇"));
    EXPECT_FALSE(busy.cards.front().intervalEnabled);
    EXPECT_FALSE(busy.cards.front().checkEnabled);
    // A topic with no entry in the counts reads as 0, not as a blank.
    listed.tracking.importedCounts.clear();
    EXPECT_EQ(TopicTrackingPresenter::present(listed.inputs()).cards.front().importedText,
              QStringLiteral("0 篇"));
}

TEST(TopicTrackingPresenter, OnlyAWorkflowWithoutOtherRoutesMayTakeAQuestion) {
    struct Case {
        SubscriptionRouteState route;
        bool multipleThemes;
        bool expected;
    };
    // A tracking route alone does not stand in the way, but tracking mixed with a theme does.
    // Several themes refuse the question even when the route is none.
    const std::array cases{
        Case{SubscriptionRouteState::none(), false, true},
        Case{SubscriptionRouteState::single(SubscriptionRouteKind::tracking), false, true},
        Case{SubscriptionRouteState::single(SubscriptionRouteKind::journal), false, false},
        Case{SubscriptionRouteState::single(SubscriptionRouteKind::theme), false, false},
        Case{SubscriptionRouteState::mixed({SubscriptionRouteKind::theme, SubscriptionRouteKind::tracking}),
             false, false},
        Case{SubscriptionRouteState::none(), true, false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(
            TopicTrackingPresenter::mayTakeTrackedQuestion(cases[index].route, cases[index].multipleThemes),
            cases[index].expected);
    }
}

TEST(TrackingTopicEditorPresenter, SaveNeedsANameAndAQuestionOfEightCharacters) {
    struct Case {
        QString name;
        QString question;
        bool expected;
    };
    // Blanks around the text do not count: the second question holds 11 units but only 7
    // characters once trimmed, the third exactly 8. The last has 7 characters in 13 UTF-16 units,
    // so the length must be taken in code points. The first has a long enough question and fails
    // on its blank name alone.
    const std::array cases{
        Case{QStringLiteral("   "), QStringLiteral("预测加工如何解释知觉"), false},
        Case{QStringLiteral("心智"), QStringLiteral("  一二三四五六七 \n"), false},
        Case{QStringLiteral("心智"), QStringLiteral(" 一二三四五六七八 "), true},
        Case{QStringLiteral("心智"), QStringLiteral("𝔸𝔹ℂ𝔻𝔼𝔽𝔾"), false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.question.toStdString());
        TrackingTopicEditorState state;
        state.name = testCase.name;
        state.question = testCase.question;
        EXPECT_EQ(TrackingTopicEditorPresenter::saveEnabled(state), testCase.expected);
        // Even the input accepted above is refused while an action runs, which keeps a second
        // press from saving twice.
        state.isPerformingAction = true;
        EXPECT_FALSE(TrackingTopicEditorPresenter::saveEnabled(state));
    }
}

TEST(TrackingTopicEditorPresenter, TitlesOptionsAndErrors) {
    TrackingTopicEditorState state;
    // An untouched state is a new question with the interval at 720 and just the two regular
    // choices. Without a workflow name the subtitle falls back to a general wording.
    auto view = TrackingTopicEditorPresenter::present(state);
    EXPECT_EQ(view.title, QStringLiteral("设置研究问题"));
    EXPECT_EQ(view.subtitle, QStringLiteral("文献将自动加入“当前工作流”，沿用其报告与推送设置。"));
    EXPECT_EQ(view.saveTitle, QStringLiteral("保存并开始"));
    EXPECT_EQ(view.hint, QStringLiteral("保存后开始首次检查，使用订阅云端额度。"));
    EXPECT_EQ(view.intervalOptions.size(), 2);
    EXPECT_EQ(view.intervalSelection, QStringLiteral("720"));

    // A saved id while not editing means the topic exists but its first check did not start. The
    // form is locked and the button only restarts the check.
    state.savedTopicID = "t9";
    state.workflowName = QStringLiteral("心灵哲学");
    state.interval = 168;
    state.storeError = "云端追踪暂不可用（503）。";
    view = TrackingTopicEditorPresenter::present(state);
    EXPECT_EQ(view.saveTitle, QStringLiteral("重新启动检查"));
    EXPECT_FALSE(view.formEnabled);
    EXPECT_EQ(view.subtitle, QStringLiteral("文献将自动加入“心灵哲学”，沿用其报告与推送设置。"));
    // An interval outside the regular choices is appended as a third one, so the selection always
    // has an option to point at.
    ASSERT_EQ(view.intervalOptions.size(), 3);
    EXPECT_EQ(view.intervalOptions.at(2).title, QStringLiteral("每 7 天"));
    EXPECT_EQ(view.intervalSelection, QStringLiteral("168"));
    EXPECT_TRUE(view.errorText);

    // The saved id is still set, so this also shows that editing decides the button title before
    // the id does.
    state.editing = true;
    state.loading = true;
    // The store error from above is still present. The editor's own error takes precedence over
    // it.
    state.editorError = QStringLiteral("未配置云端服务。");
    view = TrackingTopicEditorPresenter::present(state);
    EXPECT_EQ(view.title, QStringLiteral("编辑研究问题"));
    EXPECT_EQ(view.saveTitle, QStringLiteral("保存修改"));
    EXPECT_EQ(view.hint, QStringLiteral("下次检查使用新设置，已有文献与报告保留。"));
    EXPECT_TRUE(view.showsLoading);
    EXPECT_EQ(view.errorText, QStringLiteral("未配置云端服务。"));
    // A running save overrides the titles for editing and for restarting alike.
    state.isPerformingAction = true;
    EXPECT_EQ(TrackingTopicEditorPresenter::present(state).saveTitle, QStringLiteral("正在保存…"));
}

} // namespace
