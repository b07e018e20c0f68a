#include "Storage/AppDatabase.h"

#include "Domain/DailyReport.h"
#include "Domain/DashboardSnapshot.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperBrowserStats.h"
#include "Domain/PaperRecord.h"
#include "Domain/RunRecord.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"

namespace vellicor {

namespace {

constexpr std::int64_t recentRunLimit = 20;
constexpr std::int64_t failedPaperLimit = 12;
constexpr std::int64_t recentReportLimit = 10;

std::int64_t countOf(SQLiteDatabase& database, std::string_view sql, const SQLiteBindings& bindings) {
    const auto rows = database.query(sql, bindings);
    if (rows.empty()) {
        return 0;
    }
    const auto it = rows.front().find("count");
    return it == rows.front().end() ? 0 : it->second.int64Value().value_or(0);
}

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

} // namespace

DashboardMetrics AppDatabase::dashboardMetrics(SQLiteDatabase& database, const std::string& workflowID,
                                               Date now, const LocalCalendar& calendar) {
    DashboardMetrics metrics;
    const auto stats = paperBrowserStats(database, workflowID);
    metrics.totalPapers = stats.totalCount;
    metrics.deliveredPapers = stats.deliveredCount;
    metrics.analyzingPapers = stats.analyzingCount;
    metrics.totalReports =
        countOf(database, "SELECT COUNT(*) AS count FROM reports WHERE workflow_id = ?;", {workflowID});
    metrics.deliveredReports = countOf(database, deliveredReportCount, {workflowID});

    // Seven local days ending today, oldest first. The stored times are UTC
    // texts of one fixed form, so the day's bounds compare as text.
    const auto today = calendar.startOfDay(now);
    for (int offset = -6; offset <= 0; ++offset) {
        const auto dayStart = calendar.addingDays(today, offset);
        const auto dayEnd = calendar.addingDays(dayStart, 1);
        const auto count = countOf(database,
                                   "SELECT COUNT(*) AS count FROM papers\n"
                                   "WHERE workflow_id = ? AND first_seen_at >= ? AND first_seen_at < ?;",
                                   {workflowID, formatTimestamp(dayStart), formatTimestamp(dayEnd)});
        metrics.additions.push_back({dayStart, count});
    }

    metrics.latestFetch = latestCompletedFetch(database, workflowID);
    metrics.latestFetchRunDate = latestRunDate(database, RunKind::fetch, workflowID);
    return metrics;
}

DashboardMetrics AppDatabase::dashboardMetrics(const std::string& workflowID, Date now,
                                               const LocalCalendar& calendar) {
    return withDatabase(
        [&](SQLiteDatabase& database) { return dashboardMetrics(database, workflowID, now, calendar); });
}

DashboardSnapshot AppDatabase::dashboardSnapshot(const std::string& workflowID,
                                                 const LocalCalendar& calendar) {
    // Every read happens under one hold of the lock: no write of a run comes
    // between them, so the counters and lists agree with each other.
    return withDatabase([&](SQLiteDatabase& database) {
        DashboardSnapshot snapshot;
        snapshot.recentRuns = recentRuns(database, workflowID, recentRunLimit);
        std::vector<std::int64_t> runIDs;
        for (const auto& run : snapshot.recentRuns) {
            runIDs.push_back(run.id);
        }
        const auto jobs = digestPaperJobs(database, runIDs);
        std::vector<std::int64_t> jobIDs;
        for (const auto& job : jobs) {
            jobIDs.push_back(job.id);
        }
        const auto attempts = llmAttempts(database, jobIDs);

        snapshot.metrics = dashboardMetrics(database, workflowID, m_now(), calendar);
        snapshot.queuedCount = countPapers(database, PaperState::queued, workflowID);
        snapshot.analysisFailedCount = countPapers(database, PaperState::analysisFailed, workflowID);
        snapshot.deliveryFailedCount = countPapers(database, PaperState::deliveryFailed, workflowID);
        snapshot.failedPapers = listFailedPapers(database, workflowID, failedPaperLimit);
        snapshot.recentReports = recentReports(database, workflowID, recentReportLimit);

        for (const auto& job : jobs) {
            snapshot.digestJobsByRunID[job.runID].push_back(job);
        }
        for (const auto& attempt : attempts) {
            snapshot.llmAttemptsByJobID[attempt.jobID].push_back(attempt);
        }
        return snapshot;
    });
}

} // namespace vellicor
