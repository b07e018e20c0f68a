/*
 * Checks the dashboard's figures and lists: paper and report totals, delivered reports, papers
 * added per local day, and the newest runs with their digest jobs and LLM attempts. Tests store
 * rows through the repositories and move the fixture's clock by hand, so that rows get distinct
 * times and "latest" is well defined. They then ask for the metrics alone, at an explicit time, or
 * for a whole snapshot. Everything is counted per workflow.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/DashboardSnapshot.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/FetchSummary.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Storage/DashboardQueries.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::StoredRecordsTest;

class DashboardQueriesTest : public StoredRecordsTest {
protected:
    // Shanghai keeps no daylight saving: its days start at 16:00 UTC.
    const LocalCalendar calendar{"Asia/Shanghai"};

    // Queries afresh at the clock's current time on every call, so a test can call it after each
    // step to see that step's effect.
    DashboardMetrics metrics() {
        return database().dashboard().dashboardMetrics(workflowID(), clock().now(), calendar);
    }

    // Records one complete attempt. The clock moves after the attempt has finished, so the next
    // attempt for the same output starts a second later and counts as the newer one.
    std::int64_t deliver(std::int64_t reportID, OutputKind kind, DeliveryStatus status) {
        const auto id = database().reports().startDelivery(reportID, kind);
        database().reports().finishDelivery(id, status, std::nullopt, std::nullopt);
        clock().advance(1s);
        return id;
    }
};

TEST_F(DashboardQueriesTest, ReportCountsAsDeliveredWhenTheLatestAttemptOfEveryOutputSucceeded) {
    const auto paperID = addPaper("W-1");
    const auto report = database().reports().createReport(builtReport({paperID}), workflowID());
    database().reports().createReport(builtReport({paperID}), workflowID()); // never delivered
    EXPECT_EQ(metrics().totalReports, 2);
    // Neither report has an attempt yet. Having no failed output is not enough; without any
    // attempt a report is not delivered.
    EXPECT_EQ(metrics().deliveredReports, 0);

    deliver(report.id, OutputKind::pdf, DeliveryStatus::failed);
    EXPECT_EQ(metrics().deliveredReports, 0);
    // The newer success replaces the failed PDF attempt. Only the last attempt per output counts,
    // so the failure no longer matters.
    deliver(report.id, OutputKind::pdf, DeliveryStatus::succeeded);
    deliver(report.id, OutputKind::notion, DeliveryStatus::succeeded);
    EXPECT_EQ(metrics().deliveredReports, 1);

    // A digest run still working on the report holds it back until it ends.
    const auto runID = database().runs().startRun(RunKind::digest, workflowID(), report.id, std::nullopt);
    // The run is tied to the report by the report id given to startRun. All deliveries still stand
    // as succeeded, so the drop to 0 comes from the run alone.
    EXPECT_EQ(metrics().deliveredReports, 0);
    database().runs().finishRun(runID, RunStatus::succeeded, std::nullopt, std::nullopt);
    EXPECT_EQ(metrics().deliveredReports, 1);

    // The PDF output still succeeded last, but one output whose latest attempt failed is enough to
    // take the report out.
    deliver(report.id, OutputKind::notion, DeliveryStatus::failed);
    EXPECT_EQ(metrics().deliveredReports, 0);
    // A running attempt is not a success either.
    deliver(report.id, OutputKind::notion, DeliveryStatus::succeeded);
    EXPECT_EQ(metrics().deliveredReports, 1);
    // Started and left unfinished, so the latest PDF attempt is neither a success nor a failure.
    database().reports().startDelivery(report.id, OutputKind::pdf);
    EXPECT_EQ(metrics().deliveredReports, 0);
}

TEST_F(DashboardQueriesTest, AdditionsCoverTheSevenLocalDaysEndingToday) {
    // 2024-05-01T08:30:15Z is 16:30 on 2024-05-01 in Shanghai; that day began at 2024-04-30T16:00Z.
    const auto todayStart = *parseTimestamp("2024-04-30T16:00:00.000Z");
    // A new paper gets its first-seen time from the clock, so it is overwritten with raw SQL to
    // place the paper on a chosen instant.
    const auto addSeenAt = [&](const std::string& id, Date seen) {
        const auto paperID = addPaper(id);
        raw().execute("UPDATE papers SET first_seen_at = ? WHERE id = ?;", {formatTimestamp(seen), paperID});
    };
    addSeenAt("W-today-start", todayStart);
    addSeenAt("W-today", todayStart + 10h);
    // One millisecond before midnight in Shanghai belongs to the day before: a day includes its
    // start and excludes its end.
    addSeenAt("W-yesterday-end", todayStart - 1ms);
    // The first instant of the window, 2024-04-24T16:00Z. The next paper is one millisecond
    // earlier and must not be counted.
    addSeenAt("W-six-days-back", todayStart - 6 * 24h);
    addSeenAt("W-seven-days-back", todayStart - 6 * 24h - 1ms);

    const auto additions = metrics().additions;
    ASSERT_EQ(additions.size(), 7u);
    // Oldest day first. Index 0 holds the paper from six days back, index 5 the one from the end
    // of yesterday, index 6 the two from today. That is four of the five papers.
    const std::int64_t expected[] = {1, 0, 0, 0, 0, 1, 2};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // Plain 24-hour steps hit each local midnight only because this zone does not change its
        // clocks. Index 0 lies 144 hours before today's start, index 6 at it.
        EXPECT_EQ(additions[i].day, todayStart - (6 - i) * 24h);
        EXPECT_EQ(additions[i].count, expected[i]);
    }
}

TEST_F(DashboardQueriesTest, EmptyWorkflowHasSevenZeroDaysAndNothingElse) {
    const auto snapshot = database().dashboard().dashboardSnapshot(workflowID(), calendar);
    ASSERT_EQ(snapshot.metrics.additions.size(), 7u);
    for (const auto& day : snapshot.metrics.additions) {
        EXPECT_EQ(day.count, 0);
    }
    // The seven days are present even without papers, so they are removed before the rest is
    // compared with a default snapshot, whose list is empty.
    auto withoutAdditions = snapshot;
    withoutAdditions.metrics.additions.clear();
    EXPECT_EQ(withoutAdditions, DashboardSnapshot{});
}

TEST_F(DashboardQueriesTest, SnapshotGathersCountsListsAndTheLatestFetch) {
    // A new paper starts out queued; the queued count of 1 below relies on that state being left
    // alone.
    const auto queued = addPaper("W-queued");
    const auto analyzing = addPaper("W-analyzing");
    const auto failed = addPaper("W-failed");
    const auto undeliverable = addPaper("W-undeliverable");
    const auto delivered = addPaper("W-delivered");
    setPaperState(analyzing, PaperState::analyzing);
    setPaperState(failed, PaperState::analysisFailed);
    setPaperState(undeliverable, PaperState::deliveryFailed);
    setPaperState(delivered, PaperState::delivered, true);
    (void)queued;

    FetchSummary summary;
    summary.insertedCount = 5;
    const auto fetchID = database().runs().startRun(RunKind::fetch, workflowID(), std::nullopt, std::nullopt);
    // Separates start from finish, so the run date checked below can only match the finish time.
    clock().advance(2s);
    database().runs().finishRun(fetchID, RunStatus::succeeded, encodeJSON(summary), std::nullopt);
    // Read before the clock moves again, so it equals the time finishRun stored.
    const auto fetchFinished = clock().now();
    clock().advance(1min);
    database().reports().createReport(builtReport({delivered}), workflowID());

    const auto snapshot = database().dashboard().dashboardSnapshot(workflowID(), calendar);
    EXPECT_EQ(snapshot.metrics.totalPapers, 5);
    EXPECT_EQ(snapshot.metrics.deliveredPapers, 1);
    EXPECT_EQ(snapshot.metrics.analyzingPapers, 1);
    EXPECT_EQ(snapshot.metrics.totalReports, 1);
    EXPECT_EQ(snapshot.queuedCount, 1);
    EXPECT_EQ(snapshot.analysisFailedCount, 1);
    EXPECT_EQ(snapshot.deliveryFailedCount, 1);
    // The list joins both kinds of failure: one paper whose analysis failed and one whose delivery
    // failed.
    ASSERT_EQ(snapshot.failedPapers.size(), 2u);
    ASSERT_EQ(snapshot.recentReports.size(), 1u);
    ASSERT_TRUE(snapshot.metrics.latestFetch.has_value());
    EXPECT_EQ(snapshot.metrics.latestFetch->id, fetchID);
    EXPECT_EQ(snapshot.metrics.latestFetchSummary(), summary);
    EXPECT_EQ(snapshot.metrics.latestFetchRunDate, fetchFinished);
    // All five papers were first seen at the clock's time, whatever their state is now, so they
    // fall into the last entry, which is today.
    EXPECT_EQ(snapshot.metrics.additions.back().count, 5);
    ASSERT_EQ(snapshot.recentRuns.size(), 1u);
    EXPECT_TRUE(snapshot.digestJobsByRunID.empty()); // a fetch has no jobs
}

TEST_F(DashboardQueriesTest, JobsAndAttemptsOfTheTwentyNewestRunsOnly) {
    const auto paperA = addPaper("W-a");
    const auto paperB = addPaper("W-b");
    std::vector<std::int64_t> runIDs;
    // One run more than the snapshot lists, a minute apart, so the very first is the one that
    // drops out.
    for (int i = 0; i < 21; ++i) {
        runIDs.push_back(
            database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt));
        clock().advance(1min);
    }
    // The same paper has a job in the oldest and in the newest run, so leaving out the old job
    // must follow from its run, not from its paper. The newest run takes its papers in reverse
    // order of creation, to tell job position from paper id.
    const auto oldestJobs = database().runs().createDigestPaperJobs(runIDs.front(), workflowID(), {paperA});
    const auto newestJobs =
        database().runs().createDigestPaperJobs(runIDs.back(), workflowID(), {paperB, paperA});
    // Files an attempt under the newest run and moves the clock, so attempts of one job differ in
    // both index and time.
    const auto attempt = [&](std::int64_t jobID, std::int64_t paperID, std::int64_t index) {
        const auto id = database().runs().insertLLMAttempt(
            jobID, runIDs.back(), workflowID(), paperID, LLMAttemptPhase::analyze,
            AnalysisInputMode::abstract, std::nullopt, "openai", "gpt", index, std::nullopt, 0);
        clock().advance(1s);
        return id;
    };
    const auto first = attempt(newestJobs[0].id, paperB, 0);
    const auto second = attempt(newestJobs[0].id, paperB, 1);
    // An attempt of the run that is not listed; it must not appear in the snapshot.
    database().runs().insertLLMAttempt(oldestJobs[0].id, runIDs.front(), workflowID(), paperA,
                                       LLMAttemptPhase::analyze, AnalysisInputMode::abstract, std::nullopt,
                                       "openai", "gpt", 0, std::nullopt, 0);

    const auto snapshot = database().dashboard().dashboardSnapshot(workflowID(), calendar);
    ASSERT_EQ(snapshot.recentRuns.size(), 20u);
    EXPECT_EQ(snapshot.recentRuns.front().id, runIDs.back());
    // The 19 other listed runs have no jobs and therefore no key in the map, so looking one up
    // with at() would throw.
    ASSERT_EQ(snapshot.digestJobsByRunID.size(), 1u);
    const auto& jobs = snapshot.digestJobsByRunID.at(runIDs.back());
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].paperID, paperB); // by position
    EXPECT_EQ(jobs[1].paperID, paperA);
    // The second job of the newest run has no attempts and gets no key either.
    ASSERT_EQ(snapshot.llmAttemptsByJobID.size(), 1u);
    const auto& attempts = snapshot.llmAttemptsByJobID.at(newestJobs[0].id);
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].id, first);
    EXPECT_EQ(attempts[1].id, second);
}

TEST_F(DashboardQueriesTest, OnlyTheWorkflowsOwnRowsCount) {
    const auto second = database().workflows().createWorkflow("第二个工作流");
    // Paper, report and delivery all belong to the second workflow; the fixture's own workflow
    // stays empty.
    const auto paperID = addPaper("W-elsewhere", std::nullopt, second.id);
    const auto report = database().reports().createReport(builtReport({paperID}), second.id);
    deliver(report.id, OutputKind::pdf, DeliveryStatus::succeeded);

    const auto mine = metrics();
    EXPECT_EQ(mine.totalPapers, 0);
    EXPECT_EQ(mine.totalReports, 0);
    EXPECT_EQ(mine.deliveredReports, 0);
    // Same time and calendar as metrics(), so the workflow id is the only difference between the
    // two results.
    const auto theirs = database().dashboard().dashboardMetrics(second.id, clock().now(), calendar);
    EXPECT_EQ(theirs.totalPapers, 1);
    EXPECT_EQ(theirs.deliveredReports, 1);
}

} // namespace
} // namespace vellicor
