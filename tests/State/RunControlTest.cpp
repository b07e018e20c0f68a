/*
 * Exercises the fetch and report runs of RunControl in two forms: without an id for the user's
 * request on the selected workflow, and with an id for a scheduled run that returns a
 * ScheduledRunOutcome. A fetch is followed by background prefetch passes, and a report run may
 * wait for such passes when full-text analysis is on. m_engine logs calls and supplies results or
 * errors, m_followUps records the work started afterwards, and m_timers moves time by hand. Since
 * work goes on after a task has ended, tests call settle before they read the final state.
 */
#include "RunStateTestSupport.h"

#include "Platform/AppError.h"
#include "State/BackgroundPrefetch.h"
#include "State/RunControl.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::RunStateTest;

class RunControlTest : public RunStateTest {
public:
    // Public: the rows of a table call it.
    RunControl& runs() { return m_model->runControl(); }
};

TEST_F(RunControlTest, UserAndScheduledRunsDifferInBannersErrorsAndFollowUps) {
    const auto otherID = addWorkflow("第二个工作流");
    // The ids are returned as W2, W1, while the expected prefetch call lists them as [W1 W2]: the
    // order of the fetch does not carry over.
    m_engine->fetch = [](const std::string&) {
        FetchSummary summary;
        summary.insertedCount = 2;
        summary.updatedCount = 1;
        summary.fetchedOpenAlexIDs = {"W2", "W1"};
        return summary;
    };
    struct Row {
        const char* name;
        bool selectedWorkflow;
        std::function<void(RunControlTest&, const std::string&)> run;
        std::vector<std::string> engineCalls; // "%" stands for the workflow id
        std::string status;
        bool errorCleared;
        std::vector<std::string> followUps;
    };
    // A fetch with new ids leads to two prefetch passes, one for those ids and one with an empty
    // list for the backlog. Status texts and the "papers" follow-ups are expected for the selected
    // workflow alone. The old error is cleared by a user's run and kept by a scheduled one, even
    // on the selected workflow.
    const std::array rows{
        Row{"user fetch",
            true,
            [](RunControlTest& test, const std::string&) { awaitTask(test.runs().runFetchNow()); },
            {"fetch %", "prefetch % [W1 W2]", "prefetch % []"},
            "抓取完成：新增 2，更新 1。",
            true,
            {"zotero % auto", "papers", "papers", "zotero % auto"}},
        Row{"scheduled fetch of the selected workflow",
            true,
            [](RunControlTest& test, const std::string& id) {
                EXPECT_EQ(awaitTask(test.runs().runFetchNow(id)), ScheduledRunOutcome::handled);
            },
            {"fetch %", "prefetch % [W1 W2]", "prefetch % []"},
            "抓取完成：新增 2，更新 1。",
            false,
            {"zotero % auto", "papers", "papers", "zotero % auto"}},
        Row{"scheduled fetch of another workflow",
            false,
            [](RunControlTest& test, const std::string& id) {
                EXPECT_EQ(awaitTask(test.runs().runFetchNow(id)), ScheduledRunOutcome::handled);
            },
            {"fetch %", "prefetch % [W1 W2]", "prefetch % []"},
            "",
            false,
            {"zotero % auto", "zotero % auto"}},
        Row{"user report run",
            true,
            [](RunControlTest& test, const std::string&) { awaitTask(test.runs().runDigestNow()); },
            {"digest %"},
            "当前没有待处理论文。",
            true,
            {"tracking", "zotero % auto"}},
        Row{"scheduled report run of another workflow",
            false,
            [](RunControlTest& test, const std::string& id) {
                EXPECT_EQ(awaitTask(test.runs().runDigestNow(id)), ScheduledRunOutcome::handled);
            },
            {"digest %"},
            "",
            false,
            {"tracking", "zotero % auto"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto id = row.selectedWorkflow ? m_firstID : otherID;
        // Takes the texts by value, so the table stays unchanged. One "%" is replaced in each
        // text, which is enough because none holds more; texts such as "papers" pass through as
        // they are.
        auto expand = [&](std::vector<std::string> texts) {
            for (auto& text : texts) {
                if (const auto at = text.find('%'); at != std::string::npos) {
                    text.replace(at, 1, id);
                }
            }
            return texts;
        };
        // The engine's log keeps growing over the rows, so its length is noted here and the calls
        // after it are compared below.
        const auto callsBefore = m_engine->calls().size();
        m_followUps.clear();
        m_model->messages().setStatusBannerMessage(std::nullopt, id);
        // An old error is planted so that a run that clears it can be told from one that leaves it
        // alone.
        m_model->messages().setErrorBannerMessage(std::string("旧的错误"), id);

        row.run(*this, id);
        // The prefetch passes and follow-ups can outlast the awaited run; reading the logs without
        // settling could miss them.
        settle(*m_model);

        const auto calls = m_engine->calls();
        EXPECT_EQ(
            std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end()),
            expand(row.engineCalls));
        EXPECT_EQ(statusOf(id), row.status);
        EXPECT_EQ(errorOf(id), row.errorCleared ? "" : "旧的错误");
        EXPECT_EQ(m_followUps, expand(row.followUps));
        EXPECT_FALSE(m_model->pipelineStore().state().isFetching);
        EXPECT_FALSE(m_model->pipelineStore().state().isDigesting);
        EXPECT_FALSE(m_model->backgroundPrefetch().hasPrefetchWork(id));
    }
}

TEST_F(RunControlTest, FetchAndReportTexts) {
    FetchSummary nothing;
    FetchSummary some;
    some.insertedCount = 12345;
    some.updatedCount = 7;
    // This count must not show up in the text, which reports inserted and updated papers.
    some.fetchedWorkCount = 99;
    EXPECT_EQ(RunControl::fetchCompletionMessage(nothing), "抓取完成：新增 0，更新 0。");
    EXPECT_EQ(RunControl::fetchCompletionMessage(some), "抓取完成：新增 12345，更新 7。");

    struct Row {
        DigestSummary summary;
        const char* text;
    };
    DigestSummary none;
    // Delivered outputs alone do not count as work done: with no paper selected or analysed, the
    // text still says there was nothing to process.
    none.deliveredOutputs = 3;
    DigestSummary plain;
    plain.selectedCount = 4;
    plain.analyzedCount = 4;
    plain.deliveredOutputs = 2;
    // Starts as a copy of the plain summary, so the difference in text comes from the two
    // full-text counts.
    DigestSummary withFullText = plain;
    withFullText.fullTextUsedCount = 1;
    withFullText.abstractFallbackCount = 3;
    const std::array rows{
        Row{none, "当前没有待处理论文。"},
        Row{plain, "摘要任务完成：分析 4 篇，成功输出 2 个目标。"},
        Row{withFullText, "摘要任务完成：分析 4 篇，成功输出 2 个目标。 全文命中 1 篇，摘要回退 3 篇。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(RunControl::digestOutcomeMessage(row.summary), row.text);
    }
}

TEST_F(RunControlTest, TheDigestCompletionTextAddsTheFullTextSentenceOnlyWhenUsed) {
    struct Case {
        std::int64_t fullText;
        std::int64_t fallback;
        const char* expected;
    };
    // Either count is enough to add the sentence: 0 full texts with 1 fallback still gives it. It
    // disappears when both are zero.
    const std::array cases{
        Case{0, 0, "摘要任务完成：分析 3 篇，成功输出 2 个目标。"},
        Case{1, 2, "摘要任务完成：分析 3 篇，成功输出 2 个目标。 全文命中 1 篇，摘要回退 2 篇。"},
        Case{0, 1, "摘要任务完成：分析 3 篇，成功输出 2 个目标。 全文命中 0 篇，摘要回退 1 篇。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.expected);
        // selectedCount keeps its default here. digestCompletionMessage gives the completed text
        // regardless, whereas digestOutcomeMessage also covers the case with nothing to process.
        DigestSummary summary;
        summary.analyzedCount = 3;
        summary.deliveredOutputs = 2;
        summary.fullTextUsedCount = row.fullText;
        summary.abstractFallbackCount = row.fallback;
        EXPECT_EQ(RunControl::digestCompletionMessage(summary), row.expected);
    }
}

TEST_F(RunControlTest, FailuresShowOnTheRunsWorkflowAndABusyEngineIsAskedAgain) {
    const auto otherID = addWorkflow("第二个工作流");
    m_engine->fetch = [](const std::string&) -> FetchSummary { throw AppError::network("网络不可用。"); };
    m_engine->digest = [](const std::string&) -> DigestSummary {
        throw AppError::busy("已有抓取任务在运行，请等待其完成后再试。");
    };

    // A failed scheduled fetch still counts as handled. Its error stays hidden for a workflow that
    // is not selected and is shown for the one that is.
    EXPECT_EQ(awaitTask(runs().runFetchNow(otherID)), ScheduledRunOutcome::handled);
    EXPECT_EQ(errorOf(otherID), "");
    EXPECT_EQ(awaitTask(runs().runFetchNow(m_firstID)), ScheduledRunOutcome::handled);
    EXPECT_EQ(errorOf(m_firstID), "网络不可用。");
    // A busy error is the exception: it is reported as engineBusy, which tells the caller that the
    // run did not take place. The message is still shown on the selected workflow.
    EXPECT_EQ(awaitTask(runs().runDigestNow(m_firstID)), ScheduledRunOutcome::engineBusy);
    EXPECT_EQ(errorOf(m_firstID), "已有抓取任务在运行，请等待其完成后再试。");
    // The "tracking" entry also appears in the report rows of the first test; the failed runs add
    // no "papers" or "zotero" entries.
    settle(*m_model);
    // A failed run queues no follow-up work.
    EXPECT_EQ(m_followUps, (std::vector<std::string>{"tracking"}));
    EXPECT_FALSE(m_model->backgroundPrefetch().hasPrefetchWork(m_firstID));
}

TEST_F(RunControlTest, ARequestWhileARunOfItsKindIsUnderWayIsDropped) {
    m_engine->hold();
    auto first = runs().runFetchNow();
    // Makes sure the fetch is inside the engine before the next requests arrive; otherwise they
    // could come too early to be refused.
    m_engine->awaitCalls(1);
    EXPECT_TRUE(m_model->pipelineStore().state().isFetching);
    // The user's second request ends without a result, while the scheduled one returns engineBusy
    // so that its caller can tell it was not run.
    awaitTask(runs().runFetchNow());
    EXPECT_EQ(awaitTask(runs().runFetchNow(m_firstID)), ScheduledRunOutcome::engineBusy);
    EXPECT_EQ(m_engine->calls(), (std::vector<std::string>{"fetch " + m_firstID}));
    m_engine->letGo();
    awaitTask(std::move(first));
    EXPECT_FALSE(m_model->pipelineStore().state().isFetching);
    EXPECT_EQ(statusOf(m_firstID), "抓取完成：新增 0，更新 0。");

    // Without a selected workflow the user's runs do nothing at all.
    m_model->workflowStore().update(
        [](WorkflowStoreState& state) { state.selectedWorkflowID = std::nullopt; });
    awaitTask(runs().runFetchNow());
    awaitTask(runs().runDigestNow());
    settle(*m_model);
    // This fetch returned no ids, so one pass with an empty list followed it instead of two. The
    // total also shows that the two runs without a selection never reached the engine.
    EXPECT_EQ(m_engine->calls().size(), 2u); // the fetch and its backlog pass
    EXPECT_EQ(m_model->messages().state().globalStatusMessage, std::nullopt);
    EXPECT_EQ(m_model->messages().state().globalErrorMessage, std::nullopt);
}

TEST_F(RunControlTest, AUserRunWhoseEditorsCannotBeSavedNeverStarts) {
    const auto otherID = addWorkflow("第二个工作流");
    // Selected but not loaded yet: the editors still hold the first workflow.
    m_model->workflowStore().update([&](WorkflowStoreState& state) { state.selectedWorkflowID = otherID; });
    // A user's run saves the editors first. They belong to another workflow than the selected one,
    // so the save fails, the error goes to the selected workflow and no digest starts.
    awaitTask(runs().runDigestNow());
    EXPECT_EQ(errorOf(otherID), "当前没有可保存的工作流。");
    EXPECT_FALSE(m_model->pipelineStore().state().isDigesting);
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(RunControlTest, AReportRunWaitsForFailingPrefetchUntilItGivesUpThenRuns) {
    // With full-text analysis on, a report run waits for prefetch work of its workflow. The next
    // test shows that it does not wait when this is off.
    enableFullTextAnalysis(m_firstID);
    m_engine->prefetch = [](const std::string&, const std::vector<std::string>&) {
        throw AppError::network("网络不可用。");
    };
    m_model->backgroundPrefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {"W1"});
    // The task is kept and not awaited yet: it cannot finish until the timers below have moved on.
    auto run = runs().runDigestNow(m_firstID);
    settle(*m_model);
    // This is the waiting text of a scheduled run; a user's run shows a different one, as the next
    // test checks.
    EXPECT_EQ(statusOf(m_firstID), "检测到后台 PDF 缓存仍在进行，分析将稍后开始。");
    EXPECT_TRUE(m_model->pipelineStore().state().isDigesting);

    // Each pass is tried three times, a pause apart, then given up.
    for (int pause = 0; pause < 4; ++pause) {
        // Three tries need two pauses, and there are two passes, so four pauses are needed. The
        // third failure of the first pass leads straight to the first try of the backlog pass.
        // Before each pause the latest call must still be a prefetch, so the digest has not
        // started early.
        EXPECT_EQ(m_engine->calls().back().rfind("prefetch", 0), 0u);
        m_timers->advance(BackgroundPrefetch::retryPause);
        settle(*m_model);
    }
    EXPECT_EQ(awaitTask(std::move(run)), ScheduledRunOutcome::handled);
    const auto pass = "prefetch " + m_firstID + " [W1]";
    const auto backlog = "prefetch " + m_firstID + " []";
    // Six failed prefetch calls come before the digest: giving up on a pass ends the wait just as
    // success would, so a failing network cannot block the report.
    EXPECT_EQ(m_engine->calls(),
              (std::vector<std::string>{pass, pass, pass, backlog, backlog, backlog, "digest " + m_firstID}));
    EXPECT_EQ(statusOf(m_firstID), "当前没有待处理论文。");
    EXPECT_FALSE(m_model->pipelineStore().state().isDigesting);
    EXPECT_FALSE(m_model->backgroundPrefetch().hasPrefetchWork(m_firstID));
    EXPECT_EQ(m_followUps, (std::vector<std::string>{"tracking", "zotero " + m_firstID + " auto",
                                                     "zotero " + m_firstID + " auto"}));
}

TEST_F(RunControlTest, TheWaitEndsAtItsLimitAndIsSkippedWithoutFullTextAnalysis) {
    const auto otherID = addWorkflow("第二个工作流");
    enableFullTextAnalysis(m_firstID);
    m_engine->prefetch = [](const std::string&, const std::vector<std::string>&) {
        throw AppError::network("网络不可用。");
    };
    auto& prefetch = m_model->backgroundPrefetch();
    prefetch.scheduleBackgroundFullTextPrefetch(otherID, {"W9"});
    // The first try has failed by now and the next one waits for a timer that has not moved, so
    // the second workflow still has prefetch work when its report run starts.
    settle(*m_model);
    // Full-text analysis is off for the second workflow: no wait.
    EXPECT_EQ(awaitTask(runs().runDigestNow(otherID)), ScheduledRunOutcome::handled);
    // The work is still pending after the report run has ended, which proves that the run did not
    // wait for it.
    EXPECT_TRUE(prefetch.hasPrefetchWork(otherID));

    prefetch.scheduleBackgroundFullTextPrefetch(m_firstID, {"W1"});
    auto run = runs().runDigestNow();
    settle(*m_model);
    EXPECT_EQ(statusOf(m_firstID), "正在等待后台 PDF 缓存完成，然后开始分析。");
    // Jumps to the limit in one step instead of stepping through the retry pauses, so the wait
    // ends by its time limit.
    m_timers->advance(RunControl::prefetchWaitLimit);
    awaitTask(std::move(run));
    const auto calls = m_engine->calls();
    // Moving the time may also set off more prefetch tries, so the digest calls are counted
    // instead of comparing the whole log. The count must be exactly one, even if the limit and the
    // end of prefetch could both release the run.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "digest " + m_firstID), 1);
    EXPECT_EQ(statusOf(m_firstID), "当前没有待处理论文。");
}

} // namespace
} // namespace vellicor
