// Run rows: opened when a run starts, closed when it ends, read by the
// dashboard, the scheduler and the run engine's resume.
#include "Storage/RunRepository.h"

#include "Domain/RunRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/RunStatements.h"
#include "Storage/SQLiteRowReader.h"

namespace vellicor {

namespace {

constexpr const char* runColumns = "id, workflow_id, kind, started_at, finished_at, status, report_id, "
                                   "llm_provider, llm_model, llm_base_url, stats_json, error_message";

std::optional<RunRecord> firstRun(const std::vector<SQLiteRow>& rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    return RowDecoding::decodeRun(rows.front());
}

} // namespace

std::int64_t RunStatements::startRun(SQLiteDatabase& database, RunKind kind, const std::string& workflowID,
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

void RunStatements::finishRun(SQLiteDatabase& database, std::int64_t id, RunStatus status,
                              const std::optional<std::string>& statsJSON,
                              const std::optional<std::string>& errorMessage, Date now) {
    database.execute(
        "UPDATE runs SET finished_at = ?, status = ?, stats_json = ?, error_message = ? WHERE id = ?;",
        {formatTimestamp(now), enumText(status), SQLiteValue::optional(statsJSON),
         SQLiteValue::optional(errorMessage), id});
}

std::vector<RunRecord> RunStatements::recentRuns(SQLiteDatabase& database, const std::string& workflowID,
                                                 std::int64_t limit) {
    std::vector<RunRecord> runs;
    for (const auto& row :
         database.query(std::string("SELECT ") + runColumns +
                            " FROM runs WHERE workflow_id = ?\nORDER BY started_at DESC LIMIT ?;",
                        {workflowID, limit})) {
        runs.push_back(RowDecoding::decodeRun(row));
    }
    return runs;
}

std::optional<Date> RunStatements::latestRunDate(SQLiteDatabase& database, RunKind kind,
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

std::optional<RunRecord> RunStatements::latestCompletedFetch(SQLiteDatabase& database,
                                                             const std::string& workflowID) {
    return firstRun(
        database.query(std::string("SELECT ") + runColumns +
                           " FROM runs WHERE workflow_id = ? AND kind IN (?, ?) AND finished_at IS NOT "
                           "NULL AND stats_json IS NOT NULL\nORDER BY started_at DESC, id DESC LIMIT 1;",
                       {workflowID, enumText(RunKind::fetch), enumText(RunKind::trackingImport)}));
}

RunRepository::RunRepository(DatabaseConnection& database)
    : m_database(database) {}

std::int64_t RunRepository::startRun(RunKind kind, const std::string& workflowID,
                                     std::optional<std::int64_t> reportID,
                                     const std::optional<RunLLMContext>& llmContext) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return RunStatements::startRun(database, kind, workflowID, reportID, llmContext, m_database.now());
    });
}

void RunRepository::updateRunReportID(std::int64_t id, std::optional<std::int64_t> reportID) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE runs\nSET report_id = ?\nWHERE id = ?;",
                         {SQLiteValue::optional(reportID), id});
    });
}

void RunRepository::finishRun(std::int64_t id, RunStatus status, const std::optional<std::string>& statsJSON,
                              const std::optional<std::string>& errorMessage) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        RunStatements::finishRun(database, id, status, statsJSON, errorMessage, m_database.now());
    });
}

std::vector<RunRecord> RunRepository::recentRuns(const std::string& workflowID, std::int64_t limit) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::recentRuns(database, workflowID, limit); });
}

std::optional<Date> RunRepository::latestRunDate(RunKind kind, const std::string& workflowID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::latestRunDate(database, kind, workflowID); });
}

std::optional<RunRecord> RunRepository::latestInterruptedDigestRun(const std::string& workflowID) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        return firstRun(
            database.query(std::string("SELECT ") + runColumns +
                               " FROM runs WHERE workflow_id = ? AND kind = ? AND status = ?\nORDER BY "
                               "started_at DESC, id DESC LIMIT 1;",
                           {workflowID, enumText(RunKind::digest), enumText(RunStatus::interrupted)}));
    });
}

std::optional<RunRecord> RunRepository::latestCompletedFetch(const std::string& workflowID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::latestCompletedFetch(database, workflowID); });
}

} // namespace vellicor
