// The engine's shared records and its storage statements on a real database.
#include "LLM/AnalysisAttempts.h"
#include "LLM/AnalysisRequestPayload.h"
#include "LLM/LLMAttemptCompletion.h"
#include "LLM/LLMOrchestrator.h"

#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include "LLMEngineTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using M = ReportModule;

// Both kinds of payload have to follow the same rule, so each row is run through both. The rest of
// the list keeps the order in which it was asked for, and a list with nothing else in it becomes
// empty.
TEST(AnalysisRequestPayloadTest, RequestedModulesLeaveOutTheOriginalAbstractAndKeepTheOrder) {
    struct Case {
        std::vector<M> asked;
        std::vector<M> requested;
    };
    const std::array cases = {
        Case{{M::originalAbstract, M::shortHook, M::relevance}, {M::shortHook, M::relevance}},
        Case{{M::relevance, M::originalAbstract, M::shortHook}, {M::relevance, M::shortHook}},
        Case{{M::originalAbstract}, {}},
        Case{{}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.asked.size());
        PaperAnalysisInput abstract;
        abstract.paperId = "7";
        abstract.requestedModules = row.asked;
        FullTextAnalysisInput fullText;
        // A different id from the abstract input, so that a mix-up between the two payloads would
        // show.
        fullText.paperId = "8";
        fullText.requestedModules = row.asked;
        const auto abstractPayload = AnalysisRequestPayload::abstract(abstract);
        const auto fullTextPayload = AnalysisRequestPayload::fullText(fullText);
        EXPECT_EQ(abstractPayload.requestedModules(), row.requested);
        EXPECT_EQ(fullTextPayload.requestedModules(), row.requested);
        EXPECT_EQ(abstractPayload.paperID(), "7");
        EXPECT_EQ(fullTextPayload.paperID(), "8");
        EXPECT_EQ(abstractPayload.fullTextInput(), nullptr);
        // Compares addresses, not contents: the payload points at the caller's input, which
        // therefore has to outlive it.
        EXPECT_EQ(fullTextPayload.fullTextInput(), &fullText);
    }
}

// Three conditions must hold together: the failure is of the unsupported feature kind, the request
// did include the format, and the provider is not one of the two excepted names.
TEST(LLMOrchestratorRulesTest, TheResponseFormatIsDroppedOnlyAfterARefusalOfItWhereItWasAskedFor) {
    struct Case {
        const char* provider;
        LLMErrorKind kind;
        bool included;
        bool drops;
    };
    // The pair Anthropic and anthropic shows that the provider name is compared with its case:
    // only the lower case spelling is excepted.
    const std::array cases = {
        Case{"acme", LLMErrorKind::unsupportedFeature, true, true},
        Case{"openai", LLMErrorKind::unsupportedFeature, true, true},
        Case{"mosswick_cloud", LLMErrorKind::unsupportedFeature, true, true},
        Case{"Anthropic", LLMErrorKind::unsupportedFeature, true, true},
        Case{"anthropic", LLMErrorKind::unsupportedFeature, true, false},
        Case{"chatgpt_subscription", LLMErrorKind::unsupportedFeature, true, false},
        Case{"acme", LLMErrorKind::unsupportedFeature, false, false},
        Case{"acme", LLMErrorKind::invalidRequest, true, false},
        Case{"acme", LLMErrorKind::rateLimited, true, false},
        Case{"acme", LLMErrorKind::invalidResponse, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.provider) + " " + std::string(enumText(row.kind)));
        // Provider label, message and retryable flag are the same in every row, so only the kind,
        // the inclusion and the route's provider can change the result.
        const LLMRequestFailure failure("P", "m", row.kind, false);
        EXPECT_EQ(
            AnalysisAttempts::shouldDisableResponseFormat(failure, row.included, LLMProvider{row.provider}),
            row.drops);
    }
}

// The same rounding as for the dispatch wait: 499'999 ns gives 0 and 500'000 ns gives 1. An end
// before the start, as after a clock set back, counts as 0, so -5 ms does not become a negative
// latency.
TEST(LLMAttemptCompletionTest, LatencyIsRoundedToTheNearestMillisecondAndNeverNegative) {
    const Date start = dateFromMilliseconds(1'714'552'215'123);
    struct Case {
        std::chrono::nanoseconds elapsed;
        std::int64_t milliseconds;
    };
    const std::array cases = {Case{0ns, 0}, Case{499'999ns, 0}, Case{500'000ns, 1},
                              Case{1'250'000'000ns, 1250}, Case{-5'000'000ns, 0}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.elapsed.count());
        EXPECT_EQ(LLMAttemptCompletion::latencyMilliseconds(start, start + row.elapsed), row.milliseconds);
    }
}

// Goes through the four ways an attempt can end and compares whole records, so a field that should
// stay empty is checked as well as one that should be filled.
TEST(LLMAttemptCompletionTest, CompletionsCarryWhatEachOutcomeKeeps) {
    const Date start = dateFromMilliseconds(1'714'552'215'123);
    const LLMDispatchLease lease{start, start, 0};
    const LLMTextResponse reply{"P", "m", "{}", 200, std::nullopt, LLMUsage{1, 2, 3}, "{}"};

    // The latency is the 5 ms between the lease's start and the end. The usage is stored as JSON
    // text, with 1 prompt, 2 completion and 3 total tokens under their own keys.
    const auto succeeded = LLMAttemptCompletion::succeeded(lease, start + 5ms, reply);
    EXPECT_EQ(succeeded,
              (LLMAttemptCompletion{start, start + 5ms, LLMAttemptStatus::succeeded, 200, std::nullopt, false,
                                    5, R"({"completionTokens":2,"promptTokens":1,"totalTokens":3})", "{}"}));
    // The same reply, judged unusable: usage and excerpt stay, but the 200 is left out, so a
    // failed row does not carry a success code.
    const auto invalid = LLMAttemptCompletion::invalidReply(lease, start + 5ms, reply);
    EXPECT_EQ(invalid,
              (LLMAttemptCompletion{start, start + 5ms, LLMAttemptStatus::failed, std::nullopt,
                                    LLMErrorKind::invalidResponse, false, 5,
                                    R"({"completionTokens":2,"promptTokens":1,"totalTokens":3})", "{}"}));
    // Status, kind, retryable flag and excerpt are taken over from the failure. The 20 s wait it
    // asks for has no place in the completion, and there is no usage because no reply came.
    const LLMRequestFailure failure("P", "m", LLMErrorKind::rateLimited, true, 429, 20.0, "slow");
    EXPECT_EQ(LLMAttemptCompletion::classifiedFailure(lease, start, failure),
              (LLMAttemptCompletion{start, start, LLMAttemptStatus::failed, 429, LLMErrorKind::rateLimited,
                                    true, 0, std::nullopt, "slow"}));
    // With nothing known but a kind, the status, usage and excerpt stay empty and the attempt is
    // not marked retryable.
    EXPECT_EQ(LLMAttemptCompletion::unclassifiedFailure(lease, start, LLMErrorKind::unknown),
              (LLMAttemptCompletion{start, start, LLMAttemptStatus::failed, std::nullopt,
                                    LLMErrorKind::unknown, false, 0, std::nullopt, std::nullopt}));
}

// Adds nothing to the engine fixture; it gives the store tests a suite name of their own.
class AppDatabaseAnalysisRecordStoreTest : public test::AnalysisEngineTest {};

TEST_F(AppDatabaseAnalysisRecordStoreTest, AttemptRowsAreInsertedRunningAndCompletedOnce) {
    const auto job = addJobs(1).front();
    const auto store = databaseStore();
    const Date insertedAt = m_clock.now();

    // An attempt can be recorded before it has a slot: no scheduled time and a wait of 0.
    const auto withoutSlot = store->insertLLMAttempt({job.id, runID(), workflowID(), job.paperID,
                                                      LLMAttemptPhase::repair, AnalysisInputMode::fullTextPDF,
                                                      "p1", "Acme 模型", "acme-chat", 2, std::nullopt, 0});
    // Moves the clock between the two inserts, so that the creation time of the first row can be
    // told from that of the second.
    m_clock.advance(1500ms);
    const auto withSlot = store->insertLLMAttempt(
        {job.id, runID(), workflowID(), job.paperID, LLMAttemptPhase::analyze, AnalysisInputMode::abstract,
         std::nullopt, "Acme 模型", "acme-chat", 1, insertedAt + 3s, 3000});
    EXPECT_NE(withoutSlot, withSlot);

    auto rows = attempts();
    // Has to be an ASSERT, as the rows are indexed below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, withoutSlot);
    EXPECT_EQ(rows[0].scheduledAt, std::nullopt);
    EXPECT_EQ(rows[0].status, LLMAttemptStatus::running);
    EXPECT_EQ(rows[0].phase, LLMAttemptPhase::repair);
    EXPECT_EQ(rows[0].inputMode, AnalysisInputMode::fullTextPDF);
    // The index is stored as given. The store does not number attempts itself, or this first row
    // would have 1.
    EXPECT_EQ(rows[0].attemptIndex, 2);
    EXPECT_EQ(rows[0].createdAt, insertedAt);
    // Until it is completed, a row's update time equals its creation time.
    EXPECT_EQ(rows[0].updatedAt, rows[0].createdAt);
    EXPECT_EQ(rows[1].profileID, std::nullopt);
    EXPECT_EQ(rows[1].scheduledAt, insertedAt + 3s);
    EXPECT_EQ(rows[1].dispatchWaitMS, 3000);

    // The clock now stands at insertedAt + 3.5 s, while the completion says it finished at + 4 s.
    // The check of updatedAt can thus tell the store's clock from the attempt's own times.
    m_clock.advance(2s);
    store->finishLLMAttempt(withSlot, {insertedAt + 3s, insertedAt + 4s, LLMAttemptStatus::failed, 503,
                                       LLMErrorKind::server, true, 1000, std::nullopt, "busy"});
    // The records are copies, so they have to be read again to show the completion.
    rows = attempts();
    EXPECT_EQ(rows[1].status, LLMAttemptStatus::failed);
    EXPECT_EQ(rows[1].startedAt, insertedAt + 3s);
    EXPECT_EQ(rows[1].finishedAt, insertedAt + 4s);
    EXPECT_EQ(rows[1].httpStatus, 503);
    EXPECT_EQ(rows[1].errorKind, LLMErrorKind::server);
    EXPECT_TRUE(rows[1].retryable);
    EXPECT_EQ(rows[1].latencyMS, 1000);
    EXPECT_EQ(rows[1].usageJSON, std::nullopt);
    EXPECT_EQ(rows[1].sanitizedExcerpt, "busy");
    EXPECT_EQ(rows[1].updatedAt, m_clock.now());
    EXPECT_EQ(rows[0].status, LLMAttemptStatus::running); // untouched
}

TEST_F(AppDatabaseAnalysisRecordStoreTest, JobAndPaperStatements) {
    const auto jobs = addJobs(2);
    const auto store = databaseStore();
    // Leaves an error on the job first, so that there is something for the later success to clear.
    store->finishDigestPaperJobFailure(jobs[0].id, "上次失败");
    store->markDigestPaperJobRunning(jobs[0].id);
    // Starts from the empty analysis and sets one field, so the comparison after reading back
    // covers a value that is not a default.
    auto analysis = LLMOrchestrator::emptyAnalysis(std::to_string(jobs[0].paperID));
    analysis.analysis.shortHook = "钩子";
    store->finishDigestPaperJobSuccess(jobs[0].id, analysis, "Acme 模型", "acme-chat",
                                       AnalysisInputMode::fullTextPDF, true);
    const auto stored = job(jobs[0].id);
    EXPECT_EQ(stored.status, DigestPaperJobStatus::succeeded);
    EXPECT_EQ(stored.lastError, std::nullopt); // cleared by the success
    EXPECT_EQ(stored.finalProvider, "Acme 模型");
    EXPECT_EQ(stored.finalModel, "acme-chat");
    EXPECT_EQ(stored.finalAnalysisSource, AnalysisInputMode::fullTextPDF);
    EXPECT_TRUE(stored.fallbackUsed);
    // Decoded before comparing, so the test does not depend on how the stored JSON is laid out.
    EXPECT_EQ(decodeJSON<PaperAnalysisResult>(stored.resultJSON.value_or("")), analysis);

    store->markPapersState({jobs[1].paperID}, PaperState::analysisFailed, "失败原因");
    EXPECT_EQ(paperState(jobs[1].paperID), "analysis_failed");
    EXPECT_EQ(paperError(jobs[1].paperID), "失败原因");
    // Paper 0 was not in the list and keeps its state. That also shows that the success of its job
    // did not change the paper.
    EXPECT_EQ(paperState(jobs[0].paperID), "queued");
    // An empty list of ids must be accepted without an error.
    store->markPapersState({}, PaperState::analysisFailed, "无"); // nothing to do
}

TEST_F(AppDatabaseAnalysisRecordStoreTest, AStatementThatCannotRunFailsWithTheDatabaseError) {
    const auto job = addJobs(1).front();
    const auto store = databaseStore();
    // A job id that does not exist breaks the attempt row's foreign key.
    try {
        // The run, workflow and paper ids are valid, so the job id is the one reference that can
        // fail. The fixture's database holds a single job, which makes an id 1000 higher unused.
        store->insertLLMAttempt({job.id + 1000, runID(), workflowID(), job.paperID, LLMAttemptPhase::analyze,
                                 AnalysisInputMode::abstract, "p1", "Acme 模型", "m", 1, std::nullopt, 0});
        ADD_FAILURE() << "expected a database error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::database);
        // Only the prefix and the statement text are fixed here; SQLite's own words between them
        // are left open.
        EXPECT_TRUE(error.message().starts_with("SQLite 执行失败: ")) << error.message();
        EXPECT_NE(error.message().find("[INSERT INTO llm_attempts"), std::string::npos) << error.message();
    }
}

} // namespace
} // namespace vellicor
