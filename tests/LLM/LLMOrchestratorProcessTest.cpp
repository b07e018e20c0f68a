// A digest run's jobs: which run, in which order the chains are tried, what
// a job writes when it ends, and the run's counters.
#include "LLM/LLMOrchestrator.h"

#include "Platform/Json.h"

#include "LLMEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::RequesterCall;

// Drives whole runs through process(). The requester starts with an empty script for each test, so
// a test that scripts nothing also checks that no request is made: an unexpected call fails it.
class LLMOrchestratorTest : public test::AnalysisEngineTest {
protected:
    void SetUp() override { m_requester = std::make_shared<test::ScriptedRequester>(m_clock); }

    // Builds a new orchestrator for each call under the shared policy, whose limit of three
    // attempts the scripts below rely on. The default stop token has no source, so such a run
    // cannot be cancelled.
    LLMOrchestrationOutcome process(const std::vector<PreparedPaperAnalysisContext>& contexts,
                                    const std::vector<DigestPaperJobRecord>& jobs,
                                    const std::vector<LLMResolvedRoute>& abstractRoutes,
                                    const std::vector<LLMResolvedRoute>& fullTextRoutes,
                                    std::shared_ptr<AnalysisRecordStore> store = nullptr,
                                    std::stop_token stop = {}) {
        return orchestrator(m_requester, runPolicy(), std::move(store))
            .process(runID(), workflowID(), contexts, jobs, abstractRoutes, fullTextRoutes, stop);
    }

    // Scripts and analyses name a paper by the decimal text of paperID, whereas job rows are
    // looked up by the job's own id.
    static std::string id(const DigestPaperJobRecord& job) { return std::to_string(job.paperID); }

    std::shared_ptr<test::ScriptedRequester> m_requester;
};

TEST_F(LLMOrchestratorTest, WithoutContextsOnlyTheStoredResultsAreReturned) {
    const auto jobs = addJobs(3);
    auto stored = LLMOrchestrator::emptyAnalysis(id(jobs[0]));
    stored.analysis.shortHook = "已存";
    databaseStore()->finishDigestPaperJobSuccess(jobs[0].id, stored, "Acme 模型", "acme-chat",
                                                 AnalysisInputMode::abstract, false);
    databaseStore()->finishDigestPaperJobFailure(jobs[1].id, "上次失败");

    // The rows are read again from the database, because the local `jobs` still holds them as they
    // were before the two finish calls. Contexts are empty although a route exists, so nothing can
    // be run.
    const auto outcome = process({}, this->jobs(), {test::engineRoute("p1")}, {});

    EXPECT_EQ(outcome.analyses, std::vector<PaperAnalysisResult>{stored});
    EXPECT_EQ(outcome.succeededPaperIDs, std::vector<std::int64_t>{jobs[0].paperID});
    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[1].paperID});
    EXPECT_EQ(outcome.totalAttemptCount, 0);
    EXPECT_EQ(outcome.fallbackSwitchCount, 0);
    EXPECT_EQ(outcome.dispatchWaitMS, 0);
    EXPECT_TRUE(m_requester->calls().empty());
    EXPECT_EQ(job(jobs[2].id).status, DigestPaperJobStatus::queued); // a job without a context is left out
}

// The four jobs are succeeded, failed, queued and running, in that order. The last two count as
// unfinished: a running row is taken to be left over from an interrupted run and is started again.
TEST_F(LLMOrchestratorTest, AResumedRunRunsOnlyTheUnfinishedJobsAndPutsStoredAnalysesFirst) {
    const auto jobs = addJobs(4);
    auto stored = LLMOrchestrator::emptyAnalysis(id(jobs[0]));
    stored.analysis.shortHook = "已存";
    databaseStore()->finishDigestPaperJobSuccess(jobs[0].id, stored, "Acme 模型", "acme-chat",
                                                 AnalysisInputMode::abstract, false);
    databaseStore()->finishDigestPaperJobFailure(jobs[1].id, "上次失败");
    databaseStore()->markDigestPaperJobRunning(jobs[3].id); // interrupted mid-run
    m_requester->script(id(jobs[2]), {test::validReplyStep()});
    m_requester->script(id(jobs[3]), {test::validReplyStep()});

    std::vector<PreparedPaperAnalysisContext> contexts;
    // Every job gets a context, the finished ones too, so it is their status and not a lack of
    // input that keeps them from running.
    for (const auto& job : jobs) {
        contexts.push_back(contextFor(job));
    }
    const auto outcome = process(contexts, this->jobs(), {test::engineRoute("p1")}, {});

    // An assertion that ends the test, because the elements are read by index below.
    ASSERT_EQ(outcome.analyses.size(), 3u);
    EXPECT_EQ(outcome.analyses[0], stored);
    // The two new analyses are compared as a set, since only the stored one has a fixed place. The
    // succeeded ids are compared with a sorted list.
    std::set<std::string> fresh{outcome.analyses[1].paperId, outcome.analyses[2].paperId};
    EXPECT_EQ(fresh, (std::set<std::string>{id(jobs[2]), id(jobs[3])}));
    std::vector<std::int64_t> succeeded = {jobs[0].paperID, jobs[2].paperID, jobs[3].paperID};
    std::sort(succeeded.begin(), succeeded.end());
    EXPECT_EQ(outcome.succeededPaperIDs, succeeded);
    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[1].paperID});
    // One attempt each for the queued and the interrupted job; the stored results add none.
    EXPECT_EQ(outcome.totalAttemptCount, 2);
    EXPECT_TRUE(m_requester->calls(id(jobs[0])).empty());
    EXPECT_TRUE(m_requester->calls(id(jobs[1])).empty());
    EXPECT_EQ(job(jobs[1].id).status, DigestPaperJobStatus::failed);
}

TEST_F(LLMOrchestratorTest, AStoredResultThatDoesNotDecodeIsLeftOutButItsPaperStaysSucceeded) {
    const auto jobs = addJobs(1);
    // Only this copy is changed, and the row in the database stays queued. The run therefore
    // judges the job by the record it is handed.
    auto broken = jobs[0];
    broken.status = DigestPaperJobStatus::succeeded;
    // Cut off after the key, so it is not valid JSON.
    broken.resultJSON = R"({"paperId":)";

    const auto outcome = process({contextFor(jobs[0])}, {broken}, {test::engineRoute("p1")}, {});

    EXPECT_TRUE(outcome.analyses.empty());
    EXPECT_EQ(outcome.succeededPaperIDs, std::vector<std::int64_t>{jobs[0].paperID});
    EXPECT_TRUE(m_requester->calls().empty());
}

// Each row gives the input and routes, the scripted replies, and then the expected calls, job row
// and counters. A switch is counted when the abstract chain takes over from a failed full-text
// chain; a fallback is counted only if that second chain also succeeds.
TEST_F(LLMOrchestratorTest, ChainsByInputAndRoutes) {
    struct Case {
        const char* name;
        bool fullText;
        bool fullTextRoutes;
        bool abstractRoutes;
        std::vector<test::ScriptedRequester::Step> steps;
        std::vector<RequesterCall::Kind> calls;
        bool succeeds;
        std::optional<std::string> lastError;
        std::int64_t switches;
        bool usedFullText;
        bool usedAbstractFallback;
    };
    // Three failures use up the policy's attempts on the single route of a chain. Authentication
    // failures are repeated as often as server failures here.
    const auto fail3 = [](LLMRequestFailure failure) {
        return std::vector<test::ScriptedRequester::Step>{
            test::failureStep(failure), test::failureStep(failure), test::failureStep(failure)};
    };
    using Kind = RequesterCall::Kind;
    const auto concat = [](std::vector<test::ScriptedRequester::Step> a,
                           const std::vector<test::ScriptedRequester::Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // In the second row three full-text failures and one abstract reply make four calls, one
    // switch and one fallback. In the last row both chains use three attempts, which makes six
    // calls and one switch but no fallback. Without full-text routes the abstract chain is the
    // first choice, so neither is counted.
    const std::vector<Case> cases = {
        {"full text answers",
         true,
         true,
         true,
         {test::validReplyStep()},
         {Kind::fullTextAnalysis},
         true,
         std::nullopt,
         0,
         true,
         false},
        {"full text fails, abstract answers",
         true,
         true,
         true,
         concat(fail3(test::authenticationFailure()), {test::validReplyStep()}),
         {Kind::fullTextAnalysis, Kind::fullTextAnalysis, Kind::fullTextAnalysis, Kind::analysis},
         true,
         std::nullopt,
         1,
         false,
         true},
        {"full text without full-text routes",
         true,
         false,
         true,
         {test::validReplyStep()},
         {Kind::analysis},
         true,
         std::nullopt,
         0,
         false,
         false},
        {"no full text, full-text routes only",
         false,
         true,
         false,
         {},
         {},
         false,
         "未知错误",
         0,
         false,
         false},
        {"full text fails without abstract routes",
         true,
         true,
         false,
         fail3(test::serverFailure()),
         {Kind::fullTextAnalysis, Kind::fullTextAnalysis, Kind::fullTextAnalysis},
         false,
         test::serverFailure().message,
         0,
         false,
         false},
        {"both chains fail: the abstract chain's message",
         true,
         true,
         true,
         concat(fail3(test::serverFailure()), fail3(test::authenticationFailure())),
         {Kind::fullTextAnalysis, Kind::fullTextAnalysis, Kind::fullTextAnalysis, Kind::analysis,
          Kind::analysis, Kind::analysis},
         false,
         test::authenticationFailure().message,
         1,
         false,
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Jobs of earlier rows stay in the database, but each run is handed only its own job, so
        // the counters start afresh for every row.
        const auto jobs = addJobs(1);
        m_requester->script(id(jobs[0]), row.steps);
        const auto outcome = process(
            {contextFor(jobs[0], row.fullText ? 3 : -1)}, jobs,
            row.abstractRoutes ? std::vector{test::engineRoute("a1")} : std::vector<LLMResolvedRoute>{},
            row.fullTextRoutes ? std::vector{test::engineRoute("f1")} : std::vector<LLMResolvedRoute>{});

        std::vector<Kind> kinds;
        for (const auto& call : m_requester->calls(id(jobs[0]))) {
            kinds.push_back(call.kind);
        }
        EXPECT_EQ(kinds, row.calls);
        const auto stored = job(jobs[0].id);
        EXPECT_EQ(stored.status,
                  row.succeeds ? DigestPaperJobStatus::succeeded : DigestPaperJobStatus::failed);
        EXPECT_EQ(stored.lastError, row.lastError);
        // A success leaves the paper's state as it was. A failure changes it and stores the same
        // message as the job's last error.
        EXPECT_EQ(paperState(jobs[0].paperID), row.succeeds ? "queued" : "analysis_failed");
        if (!row.succeeds) {
            EXPECT_EQ(paperError(jobs[0].paperID), row.lastError);
        }
        EXPECT_EQ(outcome.fallbackSwitchCount, row.switches);
        EXPECT_EQ(outcome.fullTextAvailableCount, row.fullText ? 1 : 0);
        EXPECT_EQ(outcome.fullTextUsedCount, row.usedFullText ? 1 : 0);
        EXPECT_EQ(outcome.abstractFallbackCount, row.usedAbstractFallback ? 1 : 0);
        // No script holds a reply that needs mending, so attempts and analysis calls match one to
        // one.
        EXPECT_EQ(outcome.totalAttemptCount, static_cast<std::int64_t>(kinds.size()));
        EXPECT_EQ(outcome.succeededPaperIDs.size(), row.succeeds ? 1u : 0u);
        EXPECT_EQ(outcome.failedPaperIDs.size(), row.succeeds ? 0u : 1u);
        if (row.succeeds) {
            ASSERT_EQ(outcome.analyses.size(), 1u);
            EXPECT_EQ(outcome.analyses[0].analysisSource,
                      row.usedFullText ? AnalysisInputMode::fullTextPDF : AnalysisInputMode::abstract);
        }
    }
}

// The original abstract needs no model, so the abstract chain succeeds without a request and even
// without a route: the abstract routes are empty in both rounds.
TEST_F(LLMOrchestratorTest, AnInputAskingForNoModelModuleSucceedsWithTheEmptyAnalysis) {
    for (const bool fullText : {false, true}) {
        SCOPED_TRACE(fullText);
        const auto jobs = addJobs(1);
        auto context = contextFor(jobs[0], fullText ? 1 : -1);
        // The abstract and the full-text input carry separate module lists, so both have to be
        // narrowed.
        context.abstractInput.requestedModules = {ReportModule::originalAbstract};
        if (fullText) {
            context.fullTextInput->requestedModules = {ReportModule::originalAbstract};
            // The full-text chain fails first: the empty analysis is then a fallback.
            m_requester->script(id(jobs[0]), {test::failureStep(test::authenticationFailure()),
                                              test::failureStep(test::authenticationFailure()),
                                              test::failureStep(test::authenticationFailure())});
        }

        const auto outcome =
            process({context}, jobs, {},
                    fullText ? std::vector{test::engineRoute("f1")} : std::vector<LLMResolvedRoute>{});

        const auto empty = LLMOrchestrator::emptyAnalysis(id(jobs[0]));
        EXPECT_EQ(outcome.analyses, std::vector<PaperAnalysisResult>{empty});
        EXPECT_EQ(outcome.abstractFallbackCount, fullText ? 1 : 0);
        const auto stored = job(jobs[0].id);
        EXPECT_EQ(stored.status, DigestPaperJobStatus::succeeded);
        // No model wrote this result, so provider and model are empty strings. The source is the
        // abstract in both rounds.
        EXPECT_EQ(stored.finalProvider, "");
        EXPECT_EQ(stored.finalModel, "");
        EXPECT_EQ(stored.finalAnalysisSource, AnalysisInputMode::abstract);
        EXPECT_EQ(stored.fallbackUsed, fullText);
        EXPECT_EQ(decodeJSON<PaperAnalysisResult>(stored.resultJSON.value_or("")), empty);
    }
}

// Marking the row is the first step of a job. When it fails, no request is sent and neither the
// job nor the paper is written; the failure shows only in the outcome.
TEST_F(LLMOrchestratorTest, AJobWhoseRowCannotBeMarkedRunningIsSkippedAndCountedFailed) {
    const auto jobs = addJobs(1);
    auto store = std::make_shared<test::FailingRecordStore>(databaseStore());
    store->failFrom(test::FailingRecordStore::Statement::markRunning);

    const auto outcome =
        process({contextFor(jobs[0], 1)}, jobs, {test::engineRoute("a1")}, {test::engineRoute("f1")}, store);

    EXPECT_TRUE(m_requester->calls().empty());
    EXPECT_TRUE(attempts().empty());
    EXPECT_EQ(job(jobs[0].id).status, DigestPaperJobStatus::queued);
    EXPECT_EQ(paperState(jobs[0].paperID), "queued");
    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[0].paperID});
    // Comparing the whole outcome shows that all six counters stay at zero, even the one for
    // available full texts, although the context has a page image.
    EXPECT_EQ(outcome, (LLMOrchestrationOutcome{{}, {}, {jobs[0].paperID}, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LLMOrchestratorTest, FailedFinalWritesDoNotChangeTheOutcome) {
    const auto jobs = addJobs(1);
    auto store = std::make_shared<test::FailingRecordStore>(databaseStore());
    // Only the job's failure write is broken. Marking it running, recording attempts and setting
    // the paper's state still reach the database.
    store->failFrom(test::FailingRecordStore::Statement::jobFailure);
    m_requester->script(id(jobs[0]), {test::failureStep(test::authenticationFailure()),
                                      test::failureStep(test::authenticationFailure()),
                                      test::failureStep(test::authenticationFailure())});

    const auto outcome = process({contextFor(jobs[0])}, jobs, {test::engineRoute("a1")}, {}, store);

    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[0].paperID});
    // The row keeps its last successful write, while the outcome reports the failure from what
    // happened in the run.
    EXPECT_EQ(job(jobs[0].id).status, DigestPaperJobStatus::running);
    // The paper is marked even though the job row could not be.
    EXPECT_EQ(paperState(jobs[0].paperID), "analysis_failed");
}

TEST_F(LLMOrchestratorTest, ARunCancelledBeforeItsJobsStartLeavesThemQueued) {
    const auto jobs = addJobs(2);
    std::stop_source stop;
    stop.request_stop();

    const auto outcome = process({contextFor(jobs[0]), contextFor(jobs[1])}, jobs, {test::engineRoute("a1")},
                                 {}, nullptr, stop.get_token());

    EXPECT_TRUE(m_requester->calls().empty());
    for (const auto& stored : this->jobs()) {
        EXPECT_EQ(stored.status, DigestPaperJobStatus::queued);
    }
    // Jobs that never started are not counted as failed, unlike a job whose row could not be
    // marked running. They stay queued, so a later run can pick them up.
    EXPECT_EQ(outcome, LLMOrchestrationOutcome{});
}

// Eight jobs run together: job 3 needs two attempts, job 5 uses up three and the other six need
// one each, 11 in all.
TEST_F(LLMOrchestratorTest, ConcurrentJobsShareOneScheduleAndEveryJobIsAccounted) {
    constexpr int jobCount = 8;
    const auto jobs = addJobs(jobCount);
    std::vector<PreparedPaperAnalysisContext> contexts;
    for (int index = 0; index < jobCount; ++index) {
        // Even indexes get full text, so jobs 0, 2, 4 and 6 use it. Jobs 3 and 5 have only the
        // abstract, so their failures cannot cause a fallback.
        contexts.push_back(contextFor(jobs[index], index % 2 == 0 ? 2 : -1));
        if (index == 3) {
            m_requester->script(id(jobs[index]), {test::failureStep(test::serverFailure(), 100ms),
                                                  test::validReplyStep(100ms)});
        } else if (index == 5) {
            m_requester->script(id(jobs[index]), {test::failureStep(test::authenticationFailure()),
                                                  test::failureStep(test::authenticationFailure()),
                                                  test::failureStep(test::authenticationFailure())});
        } else {
            m_requester->script(id(jobs[index]), {test::validReplyStep(100ms)});
        }
    }

    const auto outcome = process(contexts, jobs, {test::engineRoute("a1")}, {test::engineRoute("f1")});

    const auto rows = attempts();
    EXPECT_EQ(outcome.totalAttemptCount, static_cast<std::int64_t>(rows.size()));
    std::int64_t waits = 0;
    std::vector<Date> slots;
    for (const auto& row : rows) {
        waits += row.dispatchWaitMS;
        // An attempt without a slot throws here and fails the test.
        slots.push_back(row.scheduledAt.value());
        EXPECT_NE(row.status, LLMAttemptStatus::running);
        EXPECT_GE(*row.startedAt, *row.scheduledAt);
    }
    EXPECT_EQ(outcome.dispatchWaitMS, waits);
    // Rows come in the order they were inserted, which need not be the order of their slots when
    // jobs run at once.
    std::sort(slots.begin(), slots.end());
    for (std::size_t index = 1; index < slots.size(); ++index) {
        // The policy's 3 s gap holds across both routes and across retries, so 11 slots span at
        // least 30 s of the fake clock.
        EXPECT_GE(slots[index] - slots[index - 1], 3s) << index;
    }
    EXPECT_EQ(outcome.succeededPaperIDs.size(), 7u);
    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[5].paperID});
    EXPECT_EQ(outcome.analyses.size(), 7u);
    EXPECT_EQ(outcome.fullTextAvailableCount, 4);
    EXPECT_EQ(outcome.fullTextUsedCount, 4);
    EXPECT_EQ(outcome.abstractFallbackCount, 0);
    EXPECT_EQ(job(jobs[5].id).lastError, test::authenticationFailure().message);
}

} // namespace
} // namespace vellicor
