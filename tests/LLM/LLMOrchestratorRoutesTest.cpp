// The route chain of one job: attempt rows, retries, the response-format
// resend, repairs and cancellation, through the engine on a real database.
#include "LLM/LLMOrchestrator.h"

#include "Domain/PaperAnalysisResult.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"

#include "LLMEngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::RequesterCall;

// The malformed reply of the repair cases: braced, but without the hook.
constexpr const char* malformedText =
    R"(说明：{"paperId":"1","relevanceStatus":"relevant","relevanceText":"相关"})";

// Fixture for the cases below: one job, one requester that plays back scripted steps, and a clock
// the test controls. Requests, waits and latencies move that clock instead of real time, so the
// tests can compare timestamps exactly. Cases that loop over variants add further jobs of their
// own, each with its own script.
class LLMRouteChainTest : public test::AnalysisEngineTest {
protected:
    // The paper ID is also kept as text because the requester's scripts and the analysis JSON both
    // use the string form. The requester gets the fixture's clock, so a step's latency shows up in
    // the row's finish time.
    void SetUp() override {
        m_job = addJobs(1).front();
        m_paperID = std::to_string(m_job.paperID);
        m_requester = std::make_shared<test::ScriptedRequester>(m_clock);
    }

    // Runs the job with only the abstract chain (or only the full-text
    // chain when `fullText`).
    LLMOrchestrationOutcome run(const std::vector<LLMResolvedRoute>& routes, bool fullText = false,
                                LLMExecutionPolicy policy = runPolicy(),
                                std::shared_ptr<AnalysisRecordStore> store = nullptr,
                                std::stop_token stop = {}) {
        // The 2 gives the full-text context two page images, which the full-text test counts on
        // the request; the abstract chain passes -1 instead.
        const auto context = contextFor(m_job, fullText ? 2 : -1);
        // A new orchestrator is built on each call while the requester is shared, so recorded
        // calls add up if a test runs twice. One of the two route lists is always empty, which
        // keeps the other chain out of the result.
        return orchestrator(m_requester, policy, std::move(store))
            .process(runID(), workflowID(), {context}, {m_job},
                     fullText ? std::vector<LLMResolvedRoute>{} : routes,
                     fullText ? routes : std::vector<LLMResolvedRoute>{}, stop);
    }

    // Steps are used up in order by whatever request comes next for this paper, analysis or repair
    // alike. A script must therefore list a repair's answer directly after the malformed reply
    // that causes it.
    void script(std::vector<test::ScriptedRequester::Step> steps) {
        m_requester->script(m_paperID, std::move(steps));
    }

    // "profile#index status kind" of every attempt row, in order.
    std::vector<std::string> rowSummaries() {
        // Each line starts with the phase, as in "analyze p1#1 failed authentication", and a dash
        // stands for an absent profile or error kind. Rows of all jobs are included, so tests that
        // add more jobs filter by job ID instead.
        std::vector<std::string> rows;
        for (const auto& row : attempts()) {
            rows.push_back(std::string(enumText(row.phase)) + " " + row.profileID.value_or("-") + "#" +
                           std::to_string(row.attemptIndex) + " " + std::string(enumText(row.status)) + " " +
                           (row.errorKind ? std::string(enumText(*row.errorKind)) : "-"));
        }
        return rows;
    }

    // A copy taken at set-up. The engine's writes do not reach it, so tests read the current state
    // back with job(m_job.id).
    DigestPaperJobRecord m_job;
    std::string m_paperID;
    // Shared with the orchestrator, so the recorded calls can still be inspected once the run is
    // over.
    std::shared_ptr<test::ScriptedRequester> m_requester;
};

TEST_F(LLMRouteChainTest, AReplyDecodedOnTheFirstAttemptCompletesTheRowAndTheJob) {
    // Taken before the run; the first request has no predecessor to keep a distance from, so its
    // slot is exactly this moment and its dispatch wait is 0.
    const Date start = m_clock.now();
    // The reply reports a provider and model that differ from the route's. This shows which name
    // goes where: the attempt row keeps the route's, the job keeps the reply's.
    script({test::validReplyStep(1250ms, "Acme 模型（备用）", "acme-chat-2024")});

    const auto outcome = run({test::engineRoute("p1")});

    const auto rows = attempts();
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.jobID, m_job.id);
    EXPECT_EQ(row.runID, runID());
    EXPECT_EQ(row.workflowID, workflowID());
    EXPECT_EQ(row.paperID, m_job.paperID);
    EXPECT_EQ(row.phase, LLMAttemptPhase::analyze);
    EXPECT_EQ(row.inputMode, AnalysisInputMode::abstract);
    EXPECT_EQ(row.profileID, "p1");
    EXPECT_EQ(row.provider, "Acme 模型"); // the route provider's display name, not its id
    EXPECT_EQ(row.model, "acme-chat");
    EXPECT_EQ(row.attemptIndex, 1);
    EXPECT_EQ(row.scheduledAt, start);
    EXPECT_EQ(row.startedAt, start);
    // The scripted latency is the only time that passes, so finish time and latency must agree to
    // the millisecond.
    EXPECT_EQ(row.finishedAt, start + 1250ms);
    EXPECT_EQ(row.latencyMS, 1250);
    EXPECT_EQ(row.dispatchWaitMS, 0);
    EXPECT_EQ(row.status, LLMAttemptStatus::succeeded);
    EXPECT_EQ(row.httpStatus, 200);
    EXPECT_EQ(row.errorKind, std::nullopt);
    EXPECT_FALSE(row.retryable);
    // The keys are compared in alphabetical order as one string, so a change in key order or
    // spacing fails here too.
    EXPECT_EQ(row.usageJSON, R"({"completionTokens":20,"promptTokens":100,"totalTokens":120})");
    EXPECT_EQ(row.sanitizedExcerpt, test::validAnalysisText(m_paperID));

    const auto stored = job(m_job.id);
    EXPECT_EQ(stored.status, DigestPaperJobStatus::succeeded);
    EXPECT_EQ(stored.finalProvider, "Acme 模型（备用）"); // the name the reply reports
    EXPECT_EQ(stored.finalModel, "acme-chat-2024");
    EXPECT_EQ(stored.finalAnalysisSource, AnalysisInputMode::abstract);
    EXPECT_FALSE(stored.fallbackUsed);
    EXPECT_EQ(stored.lastError, std::nullopt);
    ASSERT_TRUE(stored.resultJSON);
    // The stored JSON is decoded again so that it can be compared with the analysis in the
    // outcome: the database and the caller must get the same result.
    const auto analysis = decodeJSON<PaperAnalysisResult>(*stored.resultJSON);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->paperId, m_paperID);
    EXPECT_EQ(analysis->analysis.shortHook, "一句话介绍");
    EXPECT_EQ(paperState(m_job.paperID), "queued"); // a success leaves the paper to the run engine

    ASSERT_EQ(outcome.analyses.size(), 1u);
    EXPECT_EQ(outcome.analyses[0], *analysis);
    EXPECT_EQ(outcome.succeededPaperIDs, std::vector<std::int64_t>{m_job.paperID});
    EXPECT_TRUE(outcome.failedPaperIDs.empty());
    EXPECT_EQ(outcome.fallbackSwitchCount, 0);
    EXPECT_EQ(outcome.totalAttemptCount, 1);
    EXPECT_EQ(outcome.dispatchWaitMS, 0);
    ASSERT_EQ(m_requester->calls().size(), 1u);
    EXPECT_TRUE(m_requester->calls()[0].includeResponseFormat);
    EXPECT_EQ(m_requester->calls()[0].apiKey, "key-acme");
}

TEST_F(LLMRouteChainTest, ARouteThatKeepsFailingIsTriedThreeTimesThenTheNextRouteAnswers) {
    const Date start = m_clock.now();
    // An authentication failure is not retryable, yet the route still gets its three attempts. The
    // flag affects how long the next attempt waits, not whether there is one.
    script({test::failureStep(test::authenticationFailure()),
            test::failureStep(test::authenticationFailure()),
            test::failureStep(test::authenticationFailure()), test::validReplyStep()});

    const auto outcome = run({test::engineRoute("p1"), test::engineRoute("p2", "beta", "beta-1")});

    EXPECT_EQ(rowSummaries(), (std::vector<std::string>{
                                  "analyze p1#1 failed authentication", "analyze p1#2 failed authentication",
                                  "analyze p1#3 failed authentication", "analyze p2#1 succeeded -"}));
    const auto rows = attempts();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // The four slots fall at 0, 3, 6 and 9 s after the start, and the switch to the second
        // route keeps the same spacing.
        SCOPED_TRACE(index);
        // A failure that is not retryable waits for nothing but the spacing.
        EXPECT_EQ(rows[index].scheduledAt, start + 3s * static_cast<int>(index));
        EXPECT_EQ(rows[index].dispatchWaitMS, index == 0 ? 0 : 3000);
    }
    EXPECT_EQ(rows[0].httpStatus, 401);
    EXPECT_FALSE(rows[0].retryable);
    EXPECT_EQ(rows[0].sanitizedExcerpt, "bad key");
    EXPECT_EQ(rows[0].usageJSON, std::nullopt);
    EXPECT_EQ(rows[3].provider, "Beta 云");
    // Set because the answer came from a route other than the first; the switch count is 1,
    // however many attempts were made before it.
    EXPECT_TRUE(job(m_job.id).fallbackUsed);
    EXPECT_EQ(outcome.fallbackSwitchCount, 1);
    EXPECT_EQ(outcome.totalAttemptCount, 4);
    // The sum of the row waits: 0 for the first request and 3000 ms for each of the other three.
    EXPECT_EQ(outcome.dispatchWaitMS, 9000);
}

TEST_F(LLMRouteChainTest, ARetryableFailureDelaysTheNextAttemptByItsWaitAtLeastTheInterval) {
    struct Case {
        std::optional<double> retryAfter;
        std::chrono::milliseconds expectedWait;
    };
    // The provider's wait, never below the 3 s spacing, never beyond the 300 s cap.
    const std::array cases = {Case{20.0, 20s}, Case{std::nullopt, 3s}, Case{1.5, 3s}, Case{1000.0, 300s}};
    // Each case gets a new job, so its script starts fresh. The rows of earlier cases stay in the
    // database.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.retryAfter.value_or(-1));
        const auto jobs = addJobs(1);
        const auto paperID = std::to_string(jobs[0].paperID);
        // The failure takes 500 ms, so the time it was sent and the time it failed differ and the
        // test can tell from which of them the wait is counted.
        m_requester->script(paperID, {test::failureStep(test::rateLimitedFailure(row.retryAfter), 500ms),
                                      test::validReplyStep()});
        orchestrator(m_requester)
            .process(runID(), workflowID(), {contextFor(jobs[0])}, jobs, {test::engineRoute("p1")}, {});

        std::vector<LLMAttemptRecord> rows;
        // attempts() also returns the rows of the earlier cases, so only this job's rows are kept.
        for (const auto& attempt : attempts()) {
            if (attempt.jobID == jobs[0].id) {
                rows.push_back(attempt);
            }
        }
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].errorKind, LLMErrorKind::rateLimited);
        EXPECT_TRUE(rows[0].retryable);
        EXPECT_EQ(rows[0].httpStatus, 429);
        EXPECT_EQ(rows[0].latencyMS, 500);
        // After a retryable failure even the minimum of 3 s counts from the finish. With a hint of
        // 1.5 s, a request sent at 0 s fails at 0.5 s and the next slot is at 3.5 s, not 3 s. With
        // a hint of 20 s it is at 20.5 s.
        EXPECT_EQ(rows[1].scheduledAt, *rows[0].finishedAt + row.expectedWait);
        // The wait runs from the failure, when the next slot was asked for.
        EXPECT_EQ(rows[1].dispatchWaitMS, row.expectedWait.count());
        EXPECT_EQ(rows[1].status, LLMAttemptStatus::succeeded);
    }
}

TEST_F(LLMRouteChainTest, ARetryableFailureOnTheLastAttemptOfARouteDoesNotDelayTheNextRoute) {
    const Date start = m_clock.now();
    // The rate limit comes on the third and last attempt of p1, so its 30 s would have to be
    // waited out by p2 if the delay were carried over.
    script({test::failureStep(test::authenticationFailure()),
            test::failureStep(test::authenticationFailure()),
            test::failureStep(test::rateLimitedFailure(30.0)), test::validReplyStep()});

    run({test::engineRoute("p1"), test::engineRoute("p2")});

    const auto rows = attempts();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].profileID, "p2");
    // The third attempt ran at 6 s, so p2 starts at 9 s after the plain spacing. Carrying the
    // provider's wait over would have put it at 36 s.
    EXPECT_EQ(rows[3].scheduledAt, start + 9s);
}

TEST_F(LLMRouteChainTest, ARefusedResponseFormatIsDroppedOnceWithoutUsingUpAnAttempt) {
    // One refusal and three server failures make four requests on a single route, one more than
    // the usual three, because the resend without the format is free.
    script({test::failureStep(test::unsupportedFormatFailure()), test::failureStep(test::serverFailure()),
            test::failureStep(test::serverFailure()), test::failureStep(test::serverFailure())});

    const auto outcome = run({test::engineRoute("p1", "openrouter", "router-1")});

    // The resend is a row of its own and takes the next index, so attemptIndex can reach 4 here
    // although three ordinary attempts are allowed.
    EXPECT_EQ(rowSummaries(), (std::vector<std::string>{
                                  "analyze p1#1 failed unsupported_feature", "analyze p1#2 failed server",
                                  "analyze p1#3 failed server", "analyze p1#4 failed server"}));
    std::vector<bool> formats;
    for (const auto& call : m_requester->calls()) {
        formats.push_back(call.includeResponseFormat);
    }
    // Once refused, the format stays off for the remaining attempts on the route and is not tried
    // again after the server failures.
    EXPECT_EQ(formats, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(outcome.totalAttemptCount, 4);
    // The job keeps the message of the last failure, not of the refusal that came first.
    EXPECT_EQ(job(m_job.id).lastError, test::serverFailure().message);
}

TEST_F(LLMRouteChainTest, ARefusedResponseFormatIsOrdinaryWhereNoFormatWasAskedFor) {
    // Anthropic and the subscription never ask for the format, so the same
    // failure is an ordinary one: three attempts, all without it.
    for (const std::string provider : {"anthropic", "chatgpt_subscription"}) {
        SCOPED_TRACE(provider);
        const auto jobs = addJobs(1);
        const auto paperID = std::to_string(jobs[0].paperID);
        m_requester->script(paperID, {test::failureStep(test::unsupportedFormatFailure()),
                                      test::failureStep(test::unsupportedFormatFailure()),
                                      test::failureStep(test::unsupportedFormatFailure())});
        const auto outcome = orchestrator(m_requester)
                                 .process(runID(), workflowID(), {contextFor(jobs[0])}, jobs,
                                          {test::engineRoute("p1", provider, "m")}, {});
        // Three, not four as on the route that asks for the format: with nothing to drop there is
        // no free resend, and the refusal uses up an attempt.
        EXPECT_EQ(outcome.totalAttemptCount, 3);
        const auto calls = m_requester->calls(paperID);
        ASSERT_EQ(calls.size(), 3u);
        for (const auto& call : calls) {
            EXPECT_FALSE(call.includeResponseFormat);
        }
    }
}

TEST_F(LLMRouteChainTest, AMalformedReplyMendedByTheRepairCompletesTheJob) {
    const Date start = m_clock.now();
    // The first step answers the analysis and the second the repair. Usage, latency and names
    // differ between them, so each value checked below can come from one reply only.
    script({test::replyStep(malformedText, LLMUsage{10, 5, 15}, 200ms),
            test::replyStep(test::validAnalysisText(m_paperID), LLMUsage{40, 30, 70}, 300ms, "Acme 修复",
                            "fixer")});

    const auto outcome = run({test::engineRoute("p1")});

    EXPECT_EQ(rowSummaries(),
              (std::vector<std::string>{"analyze p1#1 failed invalid_response", "repair p1#1 succeeded -"}));
    const auto rows = attempts();
    // The malformed reply was received and its tokens were spent, so its row keeps usage and
    // excerpt although it is marked failed.
    EXPECT_EQ(rows[0].usageJSON, R"({"completionTokens":5,"promptTokens":10,"totalTokens":15})");
    EXPECT_EQ(rows[0].sanitizedExcerpt, malformedText);
    // The failure arose in decoding rather than in the HTTP exchange, so no status is recorded.
    EXPECT_EQ(rows[0].httpStatus, std::nullopt);
    EXPECT_FALSE(rows[0].retryable);
    // A repair takes a dispatch slot like any other request. The spacing counts from the previous
    // slot: the analysis went out at 0 s and returned at 0.2 s, the repair goes out at 3 s, and
    // the wait is 3000 - 200 = 2800 ms.
    EXPECT_EQ(rows[1].scheduledAt, start + 3s);
    EXPECT_EQ(rows[1].dispatchWaitMS, 2800);
    EXPECT_EQ(rows[1].latencyMS, 300);
    EXPECT_EQ(rows[1].usageJSON, R"({"completionTokens":30,"promptTokens":40,"totalTokens":70})");

    const auto calls = m_requester->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].kind, RequesterCall::Kind::repair);
    // The repair request carries the whole reply as received, including the prose before the
    // brace.
    EXPECT_EQ(calls[1].raw, malformedText);
    EXPECT_TRUE(calls[1].includeResponseFormat);

    const auto stored = job(m_job.id);
    EXPECT_EQ(stored.status, DigestPaperJobStatus::succeeded);
    // The job names the model that produced the usable text, here the repairing one, not the one
    // that answered first.
    EXPECT_EQ(stored.finalProvider, "Acme 修复");
    EXPECT_EQ(stored.finalModel, "fixer");
    EXPECT_EQ(outcome.totalAttemptCount, 2);
    EXPECT_EQ(outcome.dispatchWaitMS, 2800);
    EXPECT_EQ(outcome.analyses.size(), 1u);
}

TEST_F(LLMRouteChainTest, AMalformedReplyNeverMendedFailsTheJobWithTheLastDecodingError) {
    std::vector<test::ScriptedRequester::Step> steps;
    // Two routes with three attempts each make six analyses, and each is followed by one repair,
    // so twelve steps are needed.
    for (int attempt = 0; attempt < 6; ++attempt) {
        steps.push_back(test::replyStep(malformedText));
        // The repair answers prose without braces on odd attempts, and an
        // object still missing the hook on even ones.
        steps.push_back(test::replyStep(attempt % 2 == 0 ? "无法修复" : malformedText, LLMUsage{1, 1, 2}));
    }
    script(std::move(steps));

    const auto outcome = run({test::engineRoute("p1"), test::engineRoute("p2")});

    const auto rows = attempts();
    ASSERT_EQ(rows.size(), 12u);
    std::int64_t waits = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        // The waits are added up from the rows so that the outcome's total can be checked against
        // them without fixing each single value.
        waits += rows[index].dispatchWaitMS;
        EXPECT_EQ(rows[index].status, LLMAttemptStatus::failed);
        EXPECT_EQ(rows[index].errorKind, LLMErrorKind::invalidResponse);
        EXPECT_FALSE(rows[index].retryable);
        // Repair numbering starts again at 1 for each analysis attempt, so a repair row's index
        // says nothing about the attempt it belongs to.
        if (rows[index].phase == LLMAttemptPhase::repair) {
            // A repaired reply that still fails keeps neither usage nor excerpt.
            EXPECT_EQ(rows[index].attemptIndex, 1);
            EXPECT_EQ(rows[index].usageJSON, std::nullopt);
            EXPECT_EQ(rows[index].sanitizedExcerpt, std::nullopt);
        }
    }
    // The last repair, at index 5, returns the object without the hook, which gives the
    // empty-field message. The same text is written to the job and to its paper.
    const auto stored = job(m_job.id);
    EXPECT_EQ(stored.status, DigestPaperJobStatus::failed);
    EXPECT_EQ(stored.lastError, "模型返回的 JSON 字段为空。");
    EXPECT_EQ(paperState(m_job.paperID), "analysis_failed");
    EXPECT_EQ(paperError(m_job.paperID), "模型返回的 JSON 字段为空。");
    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{m_job.paperID});
    // Every request, the failed repairs included, is counted with its wait.
    EXPECT_EQ(outcome.totalAttemptCount, 12);
    EXPECT_EQ(outcome.dispatchWaitMS, waits);
    EXPECT_EQ(outcome.fallbackSwitchCount, 1);
}

TEST_F(LLMRouteChainTest, ARepairRefusingTheResponseFormatIsResentWithoutIt) {
    // The analysis reply itself is accepted with the format on; the refusal comes only when the
    // repair asks for it.
    script({test::replyStep(malformedText), test::failureStep(test::unsupportedFormatFailure()),
            test::validReplyStep()});

    const auto outcome = run({test::engineRoute("p1")});

    // The resend counts as repair 2 with a row of its own, just as a resent analysis takes the
    // next index.
    EXPECT_EQ(rowSummaries(), (std::vector<std::string>{"analyze p1#1 failed invalid_response",
                                                        "repair p1#1 failed unsupported_feature",
                                                        "repair p1#2 succeeded -"}));
    const auto calls = m_requester->calls();
    ASSERT_EQ(calls.size(), 3u);
    // Call 0 is the analysis, so calls 1 and 2 are the repair and its resend.
    EXPECT_TRUE(calls[1].includeResponseFormat);
    EXPECT_FALSE(calls[2].includeResponseFormat);
    EXPECT_EQ(outcome.totalAttemptCount, 3);
    EXPECT_EQ(job(m_job.id).status, DigestPaperJobStatus::succeeded);
}

TEST_F(LLMRouteChainTest, RepairAttemptsFollowThePolicy) {
    const Date start = m_clock.now();
    auto policy = runPolicy();

    // With two repairs allowed, a rate-limited repair is retried after its wait.
    policy.maxRepairAttempts = 2;
    script({test::replyStep(malformedText), test::failureStep(test::rateLimitedFailure(30.0)),
            test::validReplyStep()});
    run({test::engineRoute("p1")}, false, policy);
    auto rows = attempts();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].phase, LLMAttemptPhase::repair);
    EXPECT_EQ(rows[1].scheduledAt, start + 3s);
    EXPECT_EQ(rows[2].attemptIndex, 2);
    // The repair runs at 3 s and fails at once, and its provider asks for 30 s, so the second
    // repair is due at 33 s. Repairs follow the same waiting rule as analyses.
    EXPECT_EQ(rows[2].scheduledAt, start + 33s);
    EXPECT_EQ(rows[2].status, LLMAttemptStatus::succeeded);

    // With none allowed, a malformed reply is a failed attempt and no repair is asked for.
    policy.maxRepairAttempts = 0;
    // One attempt per route ends the chain right after the malformed reply, so a second request
    // could only be a repair.
    policy.maxAttemptsPerEndpoint = 1;
    // The fixture's job has already succeeded above, so the second half works on a new one, with
    // its own script and call list.
    const auto jobs = addJobs(1);
    const auto paperID = std::to_string(jobs[0].paperID);
    m_requester->script(paperID, {test::replyStep(malformedText)});
    const auto outcome =
        orchestrator(m_requester, policy)
            .process(runID(), workflowID(), {contextFor(jobs[0])}, jobs, {test::engineRoute("p1")}, {});
    EXPECT_EQ(m_requester->calls(paperID).size(), 1u);
    EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[0].paperID});
    EXPECT_EQ(job(jobs[0].id).lastError, "模型返回的 JSON 字段为空。");
}

TEST_F(LLMRouteChainTest, AFullTextRepairOnASecondRouteRecordsItsInputAndTheFallback) {
    // The three failures use up f1, so the malformed reply and its repair both belong to f2.
    script({test::failureStep(test::authenticationFailure()),
            test::failureStep(test::authenticationFailure()),
            test::failureStep(test::authenticationFailure()), test::replyStep(malformedText),
            test::validReplyStep()});

    const auto outcome = run({test::engineRoute("f1"), test::engineRoute("f2")}, true);

    for (const auto& row : attempts()) {
        EXPECT_EQ(row.inputMode, AnalysisInputMode::fullTextPDF);
    }
    EXPECT_EQ(attempts().back().phase, LLMAttemptPhase::repair);
    const auto stored = job(m_job.id);
    EXPECT_EQ(stored.finalAnalysisSource, AnalysisInputMode::fullTextPDF);
    // The repair does not hide the switch: the job still counts as answered by a fallback, because
    // the repaired reply came from the second route.
    EXPECT_TRUE(stored.fallbackUsed);
    EXPECT_EQ(outcome.fullTextUsedCount, 1);
    ASSERT_EQ(outcome.analyses.size(), 1u);
    EXPECT_EQ(outcome.analyses[0].analysisSource, AnalysisInputMode::fullTextPDF);
    EXPECT_EQ(m_requester->calls()[0].pageImages, 2u);
}

TEST_F(LLMRouteChainTest, StorageFailuresOfAttemptRows) {
    // One storage fault and its expected effect. The fault starts at call number fromCall of the
    // statement and, where status is set, hits only writes of that attempt status. The rows are
    // those left in the database afterwards, and requests counts what was really sent.
    struct Case {
        const char* name;
        test::FailingRecordStore::Statement statement;
        int fromCall;
        std::optional<LLMAttemptStatus> status;
        std::vector<test::ScriptedRequester::Step> steps;
        std::vector<std::string> rows;
        std::size_t requests;
        DigestPaperJobStatus jobStatus;
    };
    using Statement = test::FailingRecordStore::Statement;
    std::vector<Case> cases;
    // No row, no request: all three attempts fail with the storage error.
    cases.push_back(
        {"insert fails", Statement::insertAttempt, 1, std::nullopt, {}, {}, 0, DigestPaperJobStatus::failed});
    // The repair's row cannot be inserted: it is sent and counted all the same.
    cases.push_back({"repair insert fails",
                     Statement::insertAttempt,
                     2,
                     std::nullopt,
                     {test::replyStep(malformedText), test::validReplyStep()},
                     {"analyze p1#1 failed invalid_response"},
                     2,
                     DigestPaperJobStatus::succeeded});
    // The invalid reply cannot be recorded: no repair, the next attempt follows.
    cases.push_back({"invalid reply not recorded",
                     Statement::finishAttempt,
                     1,
                     LLMAttemptStatus::failed,
                     {test::replyStep(malformedText), test::validReplyStep()},
                     {"analyze p1#1 running -", "analyze p1#2 succeeded -"},
                     2,
                     DigestPaperJobStatus::succeeded});
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto jobs = addJobs(1);
        const auto paperID = std::to_string(jobs[0].paperID);
        m_requester->script(paperID, row.steps);
        // The wrapper sits on the real store, so statements not chosen to fail still reach the
        // database and can be read back below.
        auto store = std::make_shared<test::FailingRecordStore>(databaseStore());
        store->failFrom(row.statement, row.fromCall, row.status);
        const auto outcome =
            orchestrator(m_requester, runPolicy(), store)
                .process(runID(), workflowID(), {contextFor(jobs[0])}, jobs, {test::engineRoute("p1")}, {});
        std::vector<std::string> rows;
        for (const auto& attempt : attempts()) {
            if (attempt.jobID == jobs[0].id) {
                rows.push_back(std::string(enumText(attempt.phase)) + " p1#" +
                               std::to_string(attempt.attemptIndex) + " " +
                               std::string(enumText(attempt.status)) + " " +
                               (attempt.errorKind ? std::string(enumText(*attempt.errorKind)) : "-"));
            }
        }
        // When the end of an attempt cannot be written, its row stays "running" while the chain
        // goes on to attempt 2. That attempt can still be recorded because the fault is limited to
        // writes of the failed status.
        EXPECT_EQ(rows, row.rows);
        EXPECT_EQ(m_requester->calls(paperID).size(), row.requests);
        // Attempts are counted even when nothing was sent: the failing insert yields 0 requests
        // but a total of 3. In the other two cases the total equals the 2 requests.
        EXPECT_EQ(outcome.totalAttemptCount, row.jobStatus == DigestPaperJobStatus::failed ? 3 : 2);
        const auto stored = job(jobs[0].id);
        EXPECT_EQ(stored.status, row.jobStatus);
        if (row.jobStatus == DigestPaperJobStatus::failed) {
            EXPECT_EQ(stored.lastError, test::FailingRecordStore::failureMessage);
        }
    }
}

TEST_F(LLMRouteChainTest, ASuccessThatCannotBeStoredFailsTheJobWithoutARepair) {
    using Statement = test::FailingRecordStore::Statement;
    // A valid reply is written in two places, the attempt row and the job. Either write failing
    // must end the job in the same way.
    for (const auto statement : {Statement::finishAttempt, Statement::jobSuccess}) {
        SCOPED_TRACE(static_cast<int>(statement));
        const auto jobs = addJobs(1);
        const auto paperID = std::to_string(jobs[0].paperID);
        m_requester->script(paperID, {test::validReplyStep()});
        auto store = std::make_shared<test::FailingRecordStore>(databaseStore());
        // The filter makes the fault hit the write of the succeeded status. The job statement has
        // no attempt status to filter by, hence the empty value.
        store->failFrom(statement, 1,
                        statement == Statement::finishAttempt ? std::optional(LLMAttemptStatus::succeeded)
                                                              : std::nullopt);
        // A second route is offered so that an unwanted fallback would show up as a second
        // request.
        const auto outcome = orchestrator(m_requester, runPolicy(), store)
                                 .process(runID(), workflowID(), {contextFor(jobs[0])}, jobs,
                                          {test::engineRoute("p1"), test::engineRoute("p2")}, {});

        // One request only: a valid reply is neither repaired nor asked again.
        EXPECT_EQ(m_requester->calls(paperID).size(), 1u);
        const auto stored = job(jobs[0].id);
        EXPECT_EQ(stored.status, DigestPaperJobStatus::failed);
        // Only the chosen statement fails, so the job's failure and its message can still be
        // stored.
        EXPECT_EQ(stored.lastError, test::FailingRecordStore::failureMessage);
        EXPECT_EQ(paperState(jobs[0].paperID), "analysis_failed");
        EXPECT_TRUE(outcome.analyses.empty());
        EXPECT_EQ(outcome.failedPaperIDs, std::vector<std::int64_t>{jobs[0].paperID});
        EXPECT_EQ(outcome.totalAttemptCount, 1);
    }
}

TEST_F(LLMRouteChainTest, ARepairedReplyThatCannotBeStoredFailsTheJob) {
    script({test::replyStep(malformedText), test::validReplyStep()});
    auto store = std::make_shared<test::FailingRecordStore>(databaseStore());
    store->failFrom(test::FailingRecordStore::Statement::jobSuccess);

    const auto outcome = run({test::engineRoute("p1")}, false, runPolicy(), store);

    // The analysis and its repair, then nothing more: the storage fault ends the chain although
    // further attempts on the route would be allowed.
    EXPECT_EQ(m_requester->calls().size(), 2u);
    EXPECT_EQ(job(m_job.id).status, DigestPaperJobStatus::failed);
    EXPECT_EQ(job(m_job.id).lastError, test::FailingRecordStore::failureMessage);
    EXPECT_TRUE(outcome.analyses.empty());
}

TEST_F(LLMRouteChainTest, ACancelledRunLeavesTheJobUnfinishedAndWritesNoRowForAWaitingRequest) {
    std::stop_source stop;
    // The second attempt waits out a rate limit; the run is cancelled meanwhile.
    script({test::failureStep(test::rateLimitedFailure(20.0))});
    // The first request needs no wait, so this callback first runs during the wait after the rate
    // limit, which puts the cancellation between two attempts.
    m_sleep.setOnWait([&](auto) { stop.request_stop(); });

    const auto outcome = run({test::engineRoute("p1"), test::engineRoute("p2")}, false, runPolicy(), nullptr,
                             stop.get_token());

    // A row is inserted only once the wait is over, so the cancelled second attempt leaves no
    // trace here or in the total.
    EXPECT_EQ(rowSummaries(), std::vector<std::string>{"analyze p1#1 failed rate_limited"});
    EXPECT_EQ(m_requester->calls().size(), 1u);
    const auto stored = job(m_job.id);
    EXPECT_EQ(stored.status, DigestPaperJobStatus::running); // left for the next run, never "failed"
    EXPECT_EQ(stored.lastError, std::nullopt);
    EXPECT_EQ(paperState(m_job.paperID), "queued");
    // A cancelled job is neither a failure nor a success, so the outcome lists its paper in
    // neither.
    EXPECT_TRUE(outcome.failedPaperIDs.empty());
    EXPECT_TRUE(outcome.succeededPaperIDs.empty());
    EXPECT_EQ(outcome.totalAttemptCount, 1);
}

TEST_F(LLMRouteChainTest, ARequestCancelledInFlightEndsItsRowAndTheChain) {
    std::stop_source stop;
    // The stop is requested from inside the request, when its row already exists. Unlike in the
    // waiting case, that row has to be closed.
    script({test::throwingStep([&] {
        stop.request_stop();
        throw CancellationError();
    })});

    const auto outcome = run({test::engineRoute("p1")}, false, runPolicy(), nullptr, stop.get_token());

    // The interrupted row ends as failed with the kind unknown instead of staying "running", while
    // the job itself stays unfinished.
    EXPECT_EQ(rowSummaries(), std::vector<std::string>{"analyze p1#1 failed unknown"});
    EXPECT_EQ(job(m_job.id).status, DigestPaperJobStatus::running);
    EXPECT_EQ(paperState(m_job.paperID), "queued");
    EXPECT_TRUE(outcome.failedPaperIDs.empty());
    EXPECT_EQ(outcome.totalAttemptCount, 1);
}

TEST_F(LLMRouteChainTest, ARepairCancelledWhileWaitingWritesNoRepairRow) {
    std::stop_source stop;
    script({test::replyStep(malformedText)});
    // The first wait of this run is the repair's spacing after the malformed reply, so the stop
    // arrives before the repair is sent.
    m_sleep.setOnWait([&](auto) { stop.request_stop(); });

    const auto outcome = run({test::engineRoute("p1")}, false, runPolicy(), nullptr, stop.get_token());

    // The analysis row was closed before the repair began to wait, so the cancellation does not
    // change it.
    EXPECT_EQ(rowSummaries(), std::vector<std::string>{"analyze p1#1 failed invalid_response"});
    EXPECT_EQ(job(m_job.id).status, DigestPaperJobStatus::running);
    EXPECT_TRUE(outcome.failedPaperIDs.empty());
}

TEST_F(LLMRouteChainTest, AnErrorThatIsNotAClassifiedFailureIsRecordedAsUnknown) {
    // This error carries no classification from a provider reply. It still uses up one attempt,
    // and the route is tried again instead of being given up.
    script({test::throwingStep([] { throw AppError::configuration("模型 Base URL 必须使用 HTTPS。"); }),
            test::validReplyStep()});

    run({test::engineRoute("p1")});

    EXPECT_EQ(rowSummaries(),
              (std::vector<std::string>{"analyze p1#1 failed unknown", "analyze p1#2 succeeded -"}));
    const auto first = attempts().front();
    // With no classified failure there is no HTTP status or reply text to record, and the row
    // counts as not retryable.
    EXPECT_EQ(first.httpStatus, std::nullopt);
    EXPECT_EQ(first.sanitizedExcerpt, std::nullopt);
    EXPECT_FALSE(first.retryable);
}

} // namespace
} // namespace vellicor
