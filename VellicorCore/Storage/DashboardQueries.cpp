/*
 * Builds what the dashboard shows for one workflow. The shared helper reads counters, a seven-day
 * trend and the latest fetch on a connection it is given, and both public methods call it from
 * inside withConnection. The snapshot adds lists that depend on each other: the ids of the recent
 * runs select the jobs, the ids of those jobs select the attempts, and both are then grouped under
 * their parent's id.
 */
#include "Storage/DashboardQueries.h"

#include "Domain/DailyReport.h"
#include "Domain/DashboardSnapshot.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperRecord.h"
#include "Domain/RunRecord.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/PaperBrowserStatements.h"
#include "Storage/Internal/PaperStatements.h"
#include "Storage/Internal/ReportStatements.h"
#include "Storage/Internal/RunStatements.h"
#include "Storage/Internal/StoredValues.h"

namespace vellicor {

namespace {

// This limit also bounds the jobs and attempts in the snapshot, since they are looked up through
// the ids of these runs.
constexpr std::int64_t recentRunLimit = 20;
constexpr std::int64_t failedPaperLimit = 12;
constexpr std::int64_t recentReportLimit = 10;

// A report counts as delivered when it has deliveries, the latest attempt
// (highest id) of each output kind succeeded, and no running run still
// works on it.
constexpr const char* deliveredReportCount =
    "SELECT COUNT(*) AS count\n"
    "FROM reports r\n"
    "WHERE r.workflow_id = ?\n"
    "  AND EXISTS (SELECT 1 FROM deliveries d WHERE d.report_id = r.id)\n"
    "  AND NOT EXISTS (\n"
    "      SELECT 1 FROM deliveries d\n"
    "      WHERE d.report_id = r.id\n"
    "        AND d.status != 'succeeded'\n"
    "        AND d.id = (\n"
    "            SELECT MAX(latest.id) FROM deliveries latest\n"
    "            WHERE latest.report_id = r.id\n"
    "              AND latest.output_kind = d.output_kind\n"
    "        )\n"
    "  )\n"
    "  AND NOT EXISTS (\n"
    "      SELECT 1 FROM runs\n"
    "      WHERE runs.report_id = r.id AND runs.status = 'running'\n"
    "  );";

// Takes an open connection instead of using DatabaseConnection itself: its callers already hold
// the lock, which is not recursive, so a helper that called withConnection again would block on
// itself.
DashboardMetrics workflowDashboardMetrics(SQLiteDatabase& database, const std::string& workflowID, Date now,
                                          const LocalCalendar& calendar) {
    DashboardMetrics metrics;
    const auto stats = PaperBrowserStatements::paperBrowserStats(database, workflowID);
    metrics.totalPapers = stats.totalCount;
    metrics.deliveredPapers = stats.deliveredCount;
    metrics.analyzingPapers = stats.analyzingCount;
    metrics.totalReports =
        countRows(database, "SELECT COUNT(*) AS count FROM reports WHERE workflow_id = ?;", {workflowID});
    // An earlier failure does not count against a report. If one output kind has attempt 4 failed
    // and attempt 9 succeeded, only 9 is judged and the report can count; with 9 failed it cannot,
    // whatever the other kinds did.
    metrics.deliveredReports = countRows(database, deliveredReportCount, {workflowID});

    // Seven local days ending today, oldest first. The stored times are UTC
    // texts of one fixed form, so the day's bounds compare as text.
    const auto today = calendar.startOfDay(now);
    // With today as 10 March, offsets -6 to 0 give 4 March to 10 March.
    for (int offset = -6; offset <= 0; ++offset) {
        const auto dayStart = calendar.addingDays(today, offset);
        const auto dayEnd = calendar.addingDays(dayStart, 1);
        // The range is half-open: a paper first seen exactly at dayStart counts for this day, one
        // first seen exactly at dayEnd does not.
        const auto count = countRows(database,
                                     "SELECT COUNT(*) AS count FROM papers\n"
                                     "WHERE workflow_id = ? AND first_seen_at >= ? AND first_seen_at < ?;",
                                     {workflowID, formatTimestamp(dayStart), formatTimestamp(dayEnd)});
        // A day without papers is pushed with a count of 0, so the trend has no gaps.
        metrics.additions.push_back({dayStart, count});
    }

    metrics.latestFetch = RunStatements::latestCompletedFetch(database, workflowID);
    metrics.latestFetchRunDate = RunStatements::latestRunDate(database, RunKind::fetch, workflowID);
    return metrics;
}

} // namespace

// Keeps a reference, so the connection must outlive this object.
DashboardQueries::DashboardQueries(DatabaseConnection& database)
    : m_database(database) {}

// The caller supplies `now` here, while dashboardSnapshot takes it from the database's clock.
DashboardMetrics DashboardQueries::dashboardMetrics(const std::string& workflowID, Date now,
                                                    const LocalCalendar& calendar) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return workflowDashboardMetrics(database, workflowID, now, calendar);
    });
}

DashboardSnapshot DashboardQueries::dashboardSnapshot(const std::string& workflowID,
                                                      const LocalCalendar& calendar) {
    // Every read happens under one hold of the lock: no write of a run comes
    // between them, so the counters and lists agree with each other.
    return m_database.withConnection([&](SQLiteDatabase& database) {
        DashboardSnapshot snapshot;
        // Has to come first, because the job and attempt lookups below are chained to these run
        // ids.
        snapshot.recentRuns = RunStatements::recentRuns(database, workflowID, recentRunLimit);
        std::vector<std::int64_t> runIDs;
        for (const auto& run : snapshot.recentRuns) {
            runIDs.push_back(run.id);
        }
        const auto jobs = RunStatements::digestPaperJobs(database, runIDs);
        std::vector<std::int64_t> jobIDs;
        for (const auto& job : jobs) {
            jobIDs.push_back(job.id);
        }
        const auto attempts = RunStatements::llmAttempts(database, jobIDs);

        // Calls the helper, not dashboardMetrics, which would take the held lock a second time.
        // m_database.now() is fine here: it only calls the clock function and does not lock.
        snapshot.metrics = workflowDashboardMetrics(database, workflowID, m_database.now(), calendar);
        snapshot.queuedCount = PaperBrowserStatements::countPapers(database, PaperState::queued, workflowID);
        snapshot.analysisFailedCount =
            PaperBrowserStatements::countPapers(database, PaperState::analysisFailed, workflowID);
        snapshot.deliveryFailedCount =
            PaperBrowserStatements::countPapers(database, PaperState::deliveryFailed, workflowID);
        // This list is capped by failedPaperLimit, while the failure counters above are read
        // separately, so they can be higher than its length.
        snapshot.failedPapers = PaperStatements::listFailedPapers(database, workflowID, failedPaperLimit);
        snapshot.recentReports =
            ReportStatements::recentReportHeadings(database, workflowID, recentReportLimit);

        // A run without jobs gets no key in the map, so a reader must expect a missing entry.
        // Within one run the jobs keep the order in which the query returned them.
        for (const auto& job : jobs) {
            snapshot.digestJobsByRunID[job.runID].push_back(job);
        }
        // Grouped the same way: a job that has no attempts has no key.
        for (const auto& attempt : attempts) {
            snapshot.llmAttemptsByJobID[attempt.jobID].push_back(attempt);
        }
        return snapshot;
    });
}

} // namespace vellicor
