// Run rows: opened when a run starts, closed when it ends, read by the
// dashboard, the scheduler and the run engine's resume.
#include "Storage/AppDatabase.h"

#include "Domain/RunRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

namespace vellicor {

namespace {

constexpr const char* runColumns = "id, workflow_id, kind, started_at, finished_at, status, report_id, "
                                   "llm_provider, llm_model, llm_base_url, stats_json, error_message";

std::optional<RunRecord> firstRun(const std::vector<SQLiteRow>& rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    return AppDatabase::decodeRun(rows.front());
}

} // namespace

std::int64_t AppDatabase::startRun(SQLiteDatabase& database, RunKind kind, const std::string& workflowID,
                                   std::optional<std::int64_t> reportID,
                                   const std::optional<RunLLMContext>& llmContext, Date now) {
    database.execute(
        "INSERT INTO runs (workflow_id, kind, started_at, status, report_id, llm_provider, llm_model, "
        "llm_base_url)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?);",
        {workflowID, enumText(kind), formatTimestamp(now), enumText(RunStatus::running),
         SQLiteValue::optional(reportID), llmContext ? SQLiteValue(llmContext->provider) : SQLiteValue(),
         llmContext ? SQLiteValue(llmContext->model) : SQLiteValue(),
         llmContext ? SQLiteValue::optional(llmContext->baseURL) : SQLiteValue()});
    return database.lastInsertRowID();
}

void AppDatabase::finishRun(SQLiteDatabase& database, std::int64_t id, RunStatus status,
                            const std::optional<std::string>& statsJSON,
                            const std::optional<std::string>& errorMessage, Date now) {
    database.execute(
        "UPDATE runs SET finished_at = ?, status = ?, stats_json = ?, error_message = ? WHERE id = ?;",
        {formatTimestamp(now), enumText(status), SQLiteValue::optional(statsJSON),
         SQLiteValue::optional(errorMessage), id});
}

std::vector<RunRecord> AppDatabase::recentRuns(SQLiteDatabase& database, const std::string& workflowID,
                                               std::int64_t limit) {
    std::vector<RunRecord> runs;
    for (const auto& row :
         database.query(std::string("SELECT ") + runColumns +
                            " FROM runs WHERE workflow_id = ?\nORDER BY started_at DESC LIMIT ?;",
                        {workflowID, limit})) {
        runs.push_back(decodeRun(row));
    }
    return runs;
}

std::optional<Date> AppDatabase::latestRunDate(SQLiteDatabase& database, RunKind kind,
                                               const std::string& workflowID) {
    const auto rows =
        database.query("SELECT COALESCE(finished_at, started_at) AS timestamp FROM runs WHERE "
                       "workflow_id = ? AND kind = ?\nORDER BY started_at DESC, id DESC LIMIT 1;",
                       {workflowID, enumText(kind)});
    if (rows.empty()) {
        return std::nullopt;
    }
    return SQLiteRowReader(rows.front(), "").timestamp("timestamp");
}

std::optional<RunRecord> AppDatabase::latestCompletedFetch(SQLiteDatabase& database,
                                                           const std::string& workflowID) {
    return firstRun(
        database.query(std::string("SELECT ") + runColumns +
                           " FROM runs WHERE workflow_id = ? AND kind IN (?, ?) AND finished_at IS NOT "
                           "NULL AND stats_json IS NOT NULL\nORDER BY started_at DESC, id DESC LIMIT 1;",
                       {workflowID, enumText(RunKind::fetch), enumText(RunKind::trackingImport)}));
}

std::int64_t AppDatabase::startRun(RunKind kind, const std::string& workflowID,
                                   std::optional<std::int64_t> reportID,
                                   const std::optional<RunLLMContext>& llmContext) {
    return withDatabase([&](SQLiteDatabase& database) {
        return startRun(database, kind, workflowID, reportID, llmContext, m_now());
    });
}

void AppDatabase::updateRunReportID(std::int64_t id, std::optional<std::int64_t> reportID) {
    withDatabase([&](SQLiteDatabase& database) {
        database.execute("UPDATE runs\nSET report_id = ?\nWHERE id = ?;",
                         {SQLiteValue::optional(reportID), id});
    });
}

void AppDatabase::finishRun(std::int64_t id, RunStatus status, const std::optional<std::string>& statsJSON,
                            const std::optional<std::string>& errorMessage) {
    withDatabase(
        [&](SQLiteDatabase& database) { finishRun(database, id, status, statsJSON, errorMessage, m_now()); });
}

std::vector<RunRecord> AppDatabase::recentRuns(const std::string& workflowID, std::int64_t limit) {
    return withDatabase([&](SQLiteDatabase& database) { return recentRuns(database, workflowID, limit); });
}

std::optional<Date> AppDatabase::latestRunDate(RunKind kind, const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) { return latestRunDate(database, kind, workflowID); });
}

std::optional<RunRecord> AppDatabase::latestInterruptedDigestRun(const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) {
        return firstRun(
            database.query(std::string("SELECT ") + runColumns +
                               " FROM runs WHERE workflow_id = ? AND kind = ? AND status = ?\nORDER BY "
                               "started_at DESC, id DESC LIMIT 1;",
                           {workflowID, enumText(RunKind::digest), enumText(RunStatus::interrupted)}));
    });
}

std::optional<RunRecord> AppDatabase::latestCompletedFetch(const std::string& workflowID) {
    return withDatabase([&](SQLiteDatabase& database) { return latestCompletedFetch(database, workflowID); });
}

} // namespace vellicor
