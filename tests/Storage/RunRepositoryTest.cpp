/*
 * Checks how runs are opened, closed and looked up: the recent list, the latest run date, the
 * latest completed fetch and the newest interrupted digest. Tests start runs at known times on the
 * test clock, finish some of them, and ask which one a lookup picks. Raw SQL creates equal start
 * times, interrupted states and unreadable dates. The lookups differ on bad data: the list throws,
 * while the date query returns nothing.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/RunRecord.h"
#include "Domain/WorkflowRecord.h"
#include "Storage/RunRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::thrownAppError;

class RunRepositoryTest : public test::StoredRecordsTest {
protected:
    // Moves the clock a minute before each start, so runs opened through this helper have distinct
    // start times and a clear newest one.
    std::int64_t start(RunKind kind) {
        clock().advance(std::chrono::minutes(1));
        return database().runs().startRun(kind, workflowID(), std::nullopt, std::nullopt);
    }
};

TEST_F(RunRepositoryTest, RunsOpenAndCloseWithTheirModelContext) {
    // The missing base URL must not make the whole context disappear: it is read back as absent
    // only when, as for the fetch below, all three columns are NULL.
    const auto digest = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt,
                                                   RunLLMContext{"deepseek", "deepseek-chat", std::nullopt});
    const auto fetch = start(RunKind::fetch);
    EXPECT_EQ(count(raw(),
                    "SELECT COUNT(*) FROM runs WHERE id = ? AND llm_provider IS NULL AND llm_model IS NULL "
                    "AND llm_base_url IS NULL;",
                    {fetch}),
              1);
    // The test creates no report, so 42 is just a number that has to survive storage.
    database().runs().updateRunReportID(digest, 42);
    clock().advance(std::chrono::seconds(30));
    database().runs().finishRun(digest, RunStatus::partial, R"({"selectedCount":1})", "一篇失败");

    const auto runs = database().runs().recentRuns(workflowID(), 20);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, fetch); // newest first
    EXPECT_EQ(runs[0].status, RunStatus::running);
    EXPECT_EQ(runs[0].llmContext, std::nullopt);
    const auto& stored = runs[1];
    EXPECT_EQ(stored.kind, RunKind::digest);
    EXPECT_EQ(stored.status, RunStatus::partial);
    EXPECT_EQ(stored.reportID, 42);
    EXPECT_EQ(stored.finishedAt, clock().now());
    EXPECT_EQ(stored.statsJSON, R"({"selectedCount":1})");
    EXPECT_EQ(stored.errorMessage, "一篇失败");
    EXPECT_EQ(stored.llmContext, (RunLLMContext{"deepseek", "deepseek-chat", std::nullopt}));

    // Nothing given overwrites with nothing.
    database().runs().finishRun(digest, RunStatus::failed, std::nullopt, std::nullopt);
    // Finishing a run again is accepted and replaces status, summary and message together, so a
    // caller that wants to keep the old values has to pass them again.
    database().runs().updateRunReportID(digest, std::nullopt);
    const auto cleared = database().runs().recentRuns(workflowID(), 20)[1];
    EXPECT_EQ(cleared.statsJSON, std::nullopt);
    EXPECT_EQ(cleared.errorMessage, std::nullopt);
    EXPECT_EQ(cleared.reportID, std::nullopt);
    EXPECT_TRUE(database().runs().recentRuns(workflowID(), 0).empty());
}

TEST_F(RunRepositoryTest, LatestRunDateIsTheFinishOrTheStartOfTheNewestRun) {
    EXPECT_EQ(database().runs().latestRunDate(RunKind::fetch, workflowID()), std::nullopt);
    const auto first = start(RunKind::fetch);
    clock().advance(std::chrono::seconds(10));
    // A failed run counts as well. It started at minute 1 and finished ten seconds later, and the
    // later time is returned.
    database().runs().finishRun(first, RunStatus::failed, std::nullopt, "x");
    EXPECT_EQ(database().runs().latestRunDate(RunKind::fetch, workflowID()), clock().now());
    start(RunKind::fetch);
    EXPECT_EQ(database().runs().latestRunDate(RunKind::fetch, workflowID()), clock().now()); // still running
    EXPECT_EQ(database().runs().latestRunDate(RunKind::digest, workflowID()), std::nullopt);
    // Text of the same form makes recentRuns throw in the last test; here it yields no date
    // instead of an error.
    raw().execute("UPDATE runs SET started_at = '2099-01-01T00:00:00Z';");
    EXPECT_EQ(database().runs().latestRunDate(RunKind::fetch, workflowID()), std::nullopt);
}

TEST_F(RunRepositoryTest, LatestCompletedFetchNeedsAFinishAndASummary) {
    EXPECT_EQ(database().runs().latestCompletedFetch(workflowID()), std::nullopt);
    // What counts is a finish plus a stored summary, not success: this failed run qualifies, while
    // the succeeded one after it has no summary and the third is still running.
    const auto failed = start(RunKind::fetch);
    database().runs().finishRun(failed, RunStatus::failed, "{}", "网络错误");
    const auto withoutSummary = start(RunKind::trackingImport);
    database().runs().finishRun(withoutSummary, RunStatus::succeeded, std::nullopt, std::nullopt);
    start(RunKind::fetch); // running
    EXPECT_EQ(database().runs().latestCompletedFetch(workflowID())->id, failed);

    // An import of tracked papers counts as a fetch for this lookup.
    const auto tied = start(RunKind::trackingImport);
    database().runs().finishRun(tied, RunStatus::succeeded, "{}", std::nullopt);
    // The first parameter is the source and the second the target, so the older run takes over the
    // later start time. With both starts equal, the higher id decides.
    raw().execute("UPDATE runs SET started_at = (SELECT started_at FROM runs WHERE id = ?) WHERE id = ?;",
                  {tied, failed});
    EXPECT_EQ(database().runs().latestCompletedFetch(workflowID())->id, std::max(tied, failed));
}

TEST_F(RunRepositoryTest, NewestInterruptedDigestRunIsFound) {
    const auto older = start(RunKind::digest);
    const auto newer = start(RunKind::digest);
    // This fetch is the newest run of all. Once every run is set to interrupted, it would be
    // returned if the lookup ignored the kind.
    start(RunKind::fetch);
    EXPECT_EQ(database().runs().latestInterruptedDigestRun(workflowID()), std::nullopt);
    raw().execute("UPDATE runs SET status = 'interrupted';");
    EXPECT_EQ(database().runs().latestInterruptedDigestRun(workflowID())->id, newer);
    // Closing the newer run removes it from the candidates, and the lookup falls back to the older
    // one.
    database().runs().finishRun(newer, RunStatus::succeeded, std::nullopt, std::nullopt);
    EXPECT_EQ(database().runs().latestInterruptedDigestRun(workflowID())->id, older);
}

TEST_F(RunRepositoryTest, AnUnreadableRowFailsTheWholeList) {
    start(RunKind::fetch);
    const auto bad = start(RunKind::fetch);
    // Only the second run is damaged, but the readable one is not returned on its own: a partial
    // list would hide the problem from the caller.
    raw().execute("UPDATE runs SET started_at = '2024-05-01T08:30:15Z' WHERE id = ?;", {bad});
    const auto error = thrownAppError([&] { database().runs().recentRuns(workflowID(), 20); });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_EQ(error.message(), "运行日志记录不完整。");
}

} // namespace
} // namespace vellicor
