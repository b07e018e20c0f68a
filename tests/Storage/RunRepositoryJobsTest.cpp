/*
 * Checks how a run's per-paper jobs and their LLM attempts are stored, ordered and read back. The
 * fixture opens a running digest run and adds papers, because jobs and attempts are filed under
 * both. Tests create jobs, hang attempts on the job ids they get back, close them, and compare a
 * fresh read with what was passed in. Time comes from a test clock that the tests advance by hand,
 * so timestamps can be compared for exact equality. The last test damages rows through raw SQL to
 * reach the decoding errors.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperAnalysisResult.h"
#include "Domain/RunRecord.h"
#include "Platform/Json.h"
#include "Storage/RunRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::thrownAppError;

class RunRepositoryJobsTest : public test::StoredRecordsTest {
protected:
    void SetUp() override {
        // The base setup goes first, so the inherited helpers used below run only after their own
        // fixture is ready.
        StoredRecordsTest::SetUp();
        m_first = addPaper("W1");
        m_second = addPaper("W2");
        m_third = addPaper("W3");
        m_run = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    }

    // Reduces jobs to their paper ids in the order received, so one comparison checks both
    // membership and sorting.
    std::vector<std::int64_t> paperIDs(const std::vector<DigestPaperJobRecord>& jobs) {
        std::vector<std::int64_t> ids;
        for (const auto& job : jobs) {
            ids.push_back(job.paperID);
        }
        return ids;
    }

    std::int64_t m_first = 0, m_second = 0, m_third = 0, m_run = 0;
};

TEST_F(RunRepositoryJobsTest, JobsAreCreatedOncePerRunAndPaper) {
    const auto jobs = database().runs().createDigestPaperJobs(m_run, workflowID(), {m_first, m_second});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].position, 0);
    EXPECT_EQ(jobs[1].position, 1);
    EXPECT_EQ(jobs[0].status, DigestPaperJobStatus::queued);
    EXPECT_EQ(jobs[0].createdAt, clock().now());
    // Moves one job out of the queued state before the second create call; otherwise a call that
    // reset existing rows to queued would go unnoticed.
    database().runs().markDigestPaperJobRunning(jobs[1].id);

    // Resuming with the papers in another order keeps the stored rows.
    clock().advance(std::chrono::minutes(1));
    const auto again =
        database().runs().createDigestPaperJobs(m_run, workflowID(), {m_third, m_second, m_first});
    ASSERT_EQ(again.size(), 3u);
    // m_first is at index 2 of the second list but keeps its stored position 0, so the call
    // inserts missing jobs and does not renumber old ones.
    EXPECT_EQ(again[0], jobs[0]);
    // The new job takes its place in the later list; equal positions follow the id.
    EXPECT_EQ(again[1].paperID, m_third);
    // Both m_third and m_first now have position 0. The older job has the lower id and sorts
    // first, which gives the order m_first (0), m_third (0), m_second (1).
    EXPECT_EQ(again[1].position, 0);
    EXPECT_EQ(again[2].id, jobs[1].id);
    EXPECT_EQ(again[2].status, DigestPaperJobStatus::running);
    EXPECT_EQ(again[2].position, 1);
    // The create call returns the run's full job list, old and new, in the same order as a plain
    // read.
    EXPECT_EQ(database().runs().digestPaperJobs(m_run), again);
}

TEST_F(RunRepositoryJobsTest, JobsOfSeveralRunsComeHighestRunFirst) {
    const auto later = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    database().runs().createDigestPaperJobs(m_run, workflowID(), {m_second, m_first});
    database().runs().createDigestPaperJobs(later, workflowID(), {m_third, m_first});
    // The ids are passed lowest first, yet the later run's jobs come out first, so the argument
    // order has no influence. Within a run the position decides: m_third, m_first for the later
    // run, then m_second, m_first. m_first appears twice because a paper may have one job in each
    // run.
    const auto jobs = database().runs().digestPaperJobs(std::vector<std::int64_t>{m_run, later});
    EXPECT_EQ(paperIDs(jobs), (std::vector<std::int64_t>{m_third, m_first, m_second, m_first}));
    EXPECT_EQ(jobs[0].runID, later);
    // The vector type is spelled out because an overload for a single run id exists too, and bare
    // braces could be taken for that one.
    EXPECT_TRUE(database().runs().digestPaperJobs(std::vector<std::int64_t>{}).empty());
}

TEST_F(RunRepositoryJobsTest, JobsFinishWithTheirResultOrTheirError) {
    const auto jobs = database().runs().createDigestPaperJobs(m_run, workflowID(), {m_first, m_second});
    // Fails the job first so that the later success has an old error to clear. Neither job is
    // marked running, so finishing works straight from queued.
    database().runs().finishDigestPaperJobFailure(jobs[0].id, "第一次失败");
    PaperAnalysisResult result;
    result.paperId = std::to_string(m_first);
    result.analysis.shortHook = "hook";
    // Separates the finish time from the creation time; without it the updatedAt check would also
    // pass if finishing left that column alone.
    clock().advance(std::chrono::seconds(5));
    database().runs().finishDigestPaperJobSuccess(jobs[0].id, result, "deepseek", "",
                                                  AnalysisInputMode::fullTextPDF, true);
    database().runs().finishDigestPaperJobFailure(jobs[1].id, "超时");

    const auto stored = database().runs().digestPaperJobs(m_run);
    EXPECT_EQ(stored[0].status, DigestPaperJobStatus::succeeded);
    EXPECT_EQ(stored[0].lastError, std::nullopt);
    // Compares the decoded value and not the JSON text, so key order or spacing in the stored form
    // does not matter.
    EXPECT_EQ(decodeJSON<PaperAnalysisResult>(stored[0].resultJSON.value_or("")), result);
    EXPECT_EQ(stored[0].finalProvider, "deepseek");
    EXPECT_EQ(stored[0].finalModel, "");
    EXPECT_EQ(stored[0].finalAnalysisSource, AnalysisInputMode::fullTextPDF);
    EXPECT_TRUE(stored[0].fallbackUsed);
    EXPECT_EQ(stored[0].updatedAt, clock().now());
    EXPECT_EQ(stored[1].status, DigestPaperJobStatus::failed);
    EXPECT_EQ(stored[1].lastError, "超时");
    EXPECT_EQ(stored[1].resultJSON, std::nullopt);
}

TEST_F(RunRepositoryJobsTest, AttemptsAreInsertedRunningAndFinishedOnce) {
    const auto jobs = database().runs().createDigestPaperJobs(m_run, workflowID(), {m_first, m_second});
    // The planned start and the wait are separate arguments that have to agree: 1500 ms from now
    // here, and 1500 again as the last argument below.
    const auto scheduled = clock().now() + std::chrono::milliseconds(1500);
    const auto first = database().runs().insertLLMAttempt(
        jobs[0].id, m_run, workflowID(), m_first, LLMAttemptPhase::analyze, AnalysisInputMode::fullTextPDF,
        "profile-1", "deepseek", "chat", 0, scheduled, 1500);
    clock().advance(std::chrono::seconds(1));
    const auto repair = database().runs().insertLLMAttempt(
        jobs[0].id, m_run, workflowID(), m_first, LLMAttemptPhase::repair, AnalysisInputMode::abstract,
        std::nullopt, "deepseek", "chat", 1, std::nullopt, 0);
    const auto other = database().runs().insertLLMAttempt(
        jobs[1].id, m_run, workflowID(), m_second, LLMAttemptPhase::analyze, AnalysisInputMode::abstract,
        std::nullopt, "p", "m", 0, std::nullopt, 0);

    // Taken one second after the first attempt was inserted. The startedAt check below therefore
    // proves that the value comes from the finish call and not from the insert.
    const auto started = clock().now();
    clock().advance(std::chrono::seconds(2));
    database().runs().finishLLMAttempt(first, started, clock().now(), LLMAttemptStatus::failed, 429,
                                       LLMErrorKind::rateLimited, true, 2000, std::nullopt, "rate limited");
    // The latency is an argument of its own: this attempt gets 900 although its start and finish
    // are two seconds apart.
    database().runs().finishLLMAttempt(repair, started, clock().now(), LLMAttemptStatus::succeeded, 200,
                                       std::nullopt, false, 900, R"({"totalTokens":12})", std::nullopt);

    // Only attempts of the listed jobs come back, so the one filed under jobs[1] is left out and
    // the size is 2.
    const auto attempts = database().runs().llmAttempts({jobs[0].id});
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].id, first);
    EXPECT_EQ(attempts[0].status, LLMAttemptStatus::failed);
    EXPECT_EQ(attempts[0].scheduledAt, scheduled);
    EXPECT_EQ(attempts[0].dispatchWaitMS, 1500);
    EXPECT_EQ(attempts[0].inputMode, AnalysisInputMode::fullTextPDF);
    EXPECT_EQ(attempts[0].profileID, "profile-1");
    EXPECT_EQ(attempts[0].httpStatus, 429);
    EXPECT_EQ(attempts[0].errorKind, LLMErrorKind::rateLimited);
    EXPECT_TRUE(attempts[0].retryable);
    EXPECT_EQ(attempts[0].latencyMS, 2000);
    EXPECT_EQ(attempts[0].sanitizedExcerpt, "rate limited");
    EXPECT_EQ(attempts[0].startedAt, started);
    EXPECT_EQ(attempts[0].finishedAt, clock().now());
    EXPECT_EQ(attempts[1].phase, LLMAttemptPhase::repair);
    EXPECT_EQ(attempts[1].status, LLMAttemptStatus::succeeded);
    EXPECT_EQ(attempts[1].usageJSON, R"({"totalTokens":12})");
    EXPECT_EQ(attempts[1].errorKind, std::nullopt);

    // jobs[1] is named first, but its attempt still comes last, so the order of the ids passed in
    // does not set the order of the result. That attempt was never finished and keeps the running
    // status it was inserted with.
    const auto all = database().runs().llmAttempts({jobs[1].id, jobs[0].id});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].id, other);
    EXPECT_EQ(all[2].status, LLMAttemptStatus::running);
    EXPECT_TRUE(database().runs().llmAttempts({}).empty());
}

TEST_F(RunRepositoryJobsTest, UnreadableRowsFailTheirList) {
    const auto jobs = database().runs().createDigestPaperJobs(m_run, workflowID(), {m_first});
    database().runs().insertLLMAttempt(jobs[0].id, m_run, workflowID(), m_first, LLMAttemptPhase::analyze,
                                       AnalysisInputMode::abstract, std::nullopt, "p", "m", 0, std::nullopt,
                                       0);
    // Raw SQL gets past the typed interface, which could not write a phase or status outside its
    // enum.
    raw().execute("UPDATE llm_attempts SET phase = 'think';");
    raw().execute("UPDATE digest_paper_jobs SET status = 'paused';");
    // Each list reports its own message. The damaged job status is already in place here, yet
    // reading the attempts complains only about the attempts.
    EXPECT_EQ(thrownAppError([&] { database().runs().llmAttempts({jobs[0].id}); }).message(),
              "模型调用记录不完整。");
    EXPECT_EQ(thrownAppError([&] { database().runs().digestPaperJobs(m_run); }).message(),
              "摘要任务记录不完整。");
}

} // namespace
} // namespace vellicor
