// Run rows: opened when a run starts, closed when it ends, read by the
// dashboard, the scheduler and the run engine's resume.
#include "Storage/RunRepository.h"

#include "Domain/DeliveryStatus.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperAnalysisResult.h"
#include "Domain/PaperRecord.h"
#include "Domain/RunRecord.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/RunStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/RecoverySummary.h"
#include "Storage/SQLPlaceholders.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteRowReader.h"

#include <algorithm>
#include <set>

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

namespace {

std::vector<DigestPaperJobRecord> decodeJobs(const std::vector<SQLiteRow>& rows) {
    std::vector<DigestPaperJobRecord> jobs;
    jobs.reserve(rows.size());
    for (const auto& row : rows) {
        jobs.push_back(RowDecoding::decodeDigestPaperJob(row));
    }
    return jobs;
}

} // namespace

std::vector<DigestPaperJobRecord> RunStatements::digestPaperJobs(SQLiteDatabase& database,
                                                                 std::int64_t runID) {
    return decodeJobs(database.query(
        "SELECT *\nFROM digest_paper_jobs\nWHERE run_id = ?\nORDER BY position ASC, id ASC;", {runID}));
}

std::vector<DigestPaperJobRecord> RunStatements::digestPaperJobs(SQLiteDatabase& database,
                                                                 const std::vector<std::int64_t>& runIDs) {
    if (runIDs.empty()) {
        return {};
    }
    return decodeJobs(database.query("SELECT *\nFROM digest_paper_jobs\nWHERE run_id IN (" +
                                         sqlPlaceholders(runIDs.size()) +
                                         ")\nORDER BY run_id DESC, position ASC, id ASC;",
                                     SQLiteBindings(runIDs.begin(), runIDs.end())));
}

std::vector<LLMAttemptRecord> RunStatements::llmAttempts(SQLiteDatabase& database,
                                                         const std::vector<std::int64_t>& jobIDs) {
    if (jobIDs.empty()) {
        return {};
    }
    std::vector<LLMAttemptRecord> attempts;
    for (const auto& row :
         database.query("SELECT *\nFROM llm_attempts\nWHERE job_id IN (" + sqlPlaceholders(jobIDs.size()) +
                            ")\nORDER BY created_at ASC, id ASC;",
                        SQLiteBindings(jobIDs.begin(), jobIDs.end()))) {
        attempts.push_back(RowDecoding::decodeLLMAttempt(row));
    }
    return attempts;
}

std::vector<DigestPaperJobRecord>
RunRepository::createDigestPaperJobs(std::int64_t runID, const std::string& workflowID,
                                     const std::vector<std::int64_t>& paperIDs) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto now = formatTimestamp(m_database.now());
        for (std::size_t position = 0; position < paperIDs.size(); ++position) {
            // A paper that already has a job in this run keeps it unchanged.
            database.execute(
                "INSERT INTO digest_paper_jobs (run_id, workflow_id, paper_id, position, status, "
                "created_at, updated_at)\nVALUES (?, ?, ?, ?, ?, ?, ?)\nON CONFLICT(run_id, paper_id) "
                "DO NOTHING;",
                {runID, workflowID, paperIDs[position], static_cast<std::int64_t>(position),
                 enumText(DigestPaperJobStatus::queued), now, now});
        }
        return RunStatements::digestPaperJobs(database, runID);
    });
}

std::vector<DigestPaperJobRecord> RunRepository::digestPaperJobs(std::int64_t runID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::digestPaperJobs(database, runID); });
}

std::vector<DigestPaperJobRecord> RunRepository::digestPaperJobs(const std::vector<std::int64_t>& runIDs) {
    if (runIDs.empty()) {
        return {};
    }
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::digestPaperJobs(database, runIDs); });
}

void RunRepository::markDigestPaperJobRunning(std::int64_t id) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE digest_paper_jobs\nSET status = ?, updated_at = ?\nWHERE id = ?;",
                         {enumText(DigestPaperJobStatus::running), formatTimestamp(m_database.now()), id});
    });
}

void RunRepository::finishDigestPaperJobSuccess(std::int64_t id, const PaperAnalysisResult& result,
                                                const std::string& finalProvider,
                                                const std::string& finalModel,
                                                AnalysisInputMode finalAnalysisSource, bool fallbackUsed) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute("UPDATE digest_paper_jobs\nSET status = ?, result_json = ?, final_provider = ?, "
                         "final_model = ?, final_analysis_source = ?, fallback_used = ?, last_error = NULL, "
                         "updated_at = ?\nWHERE id = ?;",
                         {enumText(DigestPaperJobStatus::succeeded), encodeJSON(result), finalProvider,
                          finalModel, enumText(finalAnalysisSource), SQLiteValue::boolean(fallbackUsed),
                          formatTimestamp(m_database.now()), id});
    });
}

void RunRepository::finishDigestPaperJobFailure(std::int64_t id, const std::string& errorMessage) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "UPDATE digest_paper_jobs\nSET status = ?, last_error = ?, updated_at = ?\nWHERE id = ?;",
            {enumText(DigestPaperJobStatus::failed), errorMessage, formatTimestamp(m_database.now()), id});
    });
}

std::int64_t RunRepository::insertLLMAttempt(std::int64_t jobID, std::int64_t runID,
                                             const std::string& workflowID, std::int64_t paperID,
                                             LLMAttemptPhase phase, AnalysisInputMode inputMode,
                                             const std::optional<std::string>& profileID,
                                             const std::string& provider, const std::string& model,
                                             std::int64_t attemptIndex, std::optional<Date> scheduledAt,
                                             std::int64_t dispatchWaitMS) {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto now = formatTimestamp(m_database.now());
        database.execute(
            "INSERT INTO llm_attempts (job_id, run_id, workflow_id, paper_id, phase, input_mode, profile_id, "
            "provider, model, attempt_index, scheduled_at, dispatch_wait_ms, status, created_at, "
            "updated_at)\n"
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
            {jobID, runID, workflowID, paperID, enumText(phase), enumText(inputMode),
             SQLiteValue::optional(profileID), provider, model, attemptIndex, timestampValue(scheduledAt),
             dispatchWaitMS, enumText(LLMAttemptStatus::running), now, now});
        return database.lastInsertRowID();
    });
}

void RunRepository::finishLLMAttempt(std::int64_t id, std::optional<Date> startedAt,
                                     std::optional<Date> finishedAt, LLMAttemptStatus status,
                                     std::optional<std::int64_t> httpStatus,
                                     std::optional<LLMErrorKind> errorKind, bool retryable,
                                     std::optional<std::int64_t> latencyMS,
                                     const std::optional<std::string>& usageJSON,
                                     const std::optional<std::string>& sanitizedExcerpt) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "UPDATE llm_attempts\nSET started_at = ?, finished_at = ?, status = ?, http_status = ?, "
            "error_kind = ?, "
            "retryable = ?, latency_ms = ?, usage_json = ?, sanitized_excerpt = ?, updated_at = ?\nWHERE id "
            "= ?;",
            {timestampValue(startedAt), timestampValue(finishedAt), enumText(status),
             SQLiteValue::optional(httpStatus), errorKind ? SQLiteValue(enumText(*errorKind)) : SQLiteValue(),
             SQLiteValue::boolean(retryable), SQLiteValue::optional(latencyMS),
             SQLiteValue::optional(usageJSON), SQLiteValue::optional(sanitizedExcerpt),
             formatTimestamp(m_database.now()), id});
    });
}

std::vector<LLMAttemptRecord> RunRepository::llmAttempts(const std::vector<std::int64_t>& jobIDs) {
    if (jobIDs.empty()) {
        return {};
    }
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::llmAttempts(database, jobIDs); });
}

namespace {

constexpr const char* runRecoveryMessage = "应用在运行过程中被中断，已在下次启动时恢复。";
constexpr const char* deliveryRecoveryMessage = "应用在投递过程中被中断，已在下次启动时恢复。";
constexpr const char* redeliveryMessage = "上一次投递在处理中断，已标记为待补发。";
constexpr const char* requeueMessage = "上一次运行在处理中断，已自动重新入队。";

struct OpenRun {
    std::optional<std::int64_t> id;
    std::optional<RunKind> kind;
    std::optional<std::int64_t> reportID;
};

} // namespace

RecoverySummary RunRepository::recoverInterruptedState() {
    return m_database.withConnection([&](SQLiteDatabase& database) {
        const auto running = std::string(enumText(RunStatus::running));
        std::vector<OpenRun> runs;
        for (const auto& row :
             database.query("SELECT id, kind, report_id FROM runs WHERE status = ?;", {running})) {
            const SQLiteRowReader reader(row, "");
            runs.push_back(
                {reader.integer("id"), reader.enumeration<RunKind>("kind"), reader.integer("report_id")});
        }
        const auto deliveryCount =
            countRows(database, "SELECT COUNT(*) AS count FROM deliveries WHERE status = ?;", {running});
        const auto paperCount =
            countRows(database, "SELECT COUNT(*) AS count FROM papers WHERE state = ? AND pushed_at IS NULL;",
                      {enumText(PaperState::analyzing)});
        // Attempts belong to runs, but one left open by a run closed at an
        // earlier launch must still be closed.
        const auto attemptCount =
            countRows(database, "SELECT COUNT(*) AS count FROM llm_attempts WHERE status = ?;", {running});

        const RecoverySummary summary{static_cast<std::int64_t>(runs.size()),
                                      std::max<std::int64_t>(deliveryCount, 0),
                                      std::max<std::int64_t>(paperCount, 0)};
        if (runs.empty() && deliveryCount <= 0 && paperCount <= 0 && attemptCount <= 0) {
            return summary;
        }

        const auto now = formatTimestamp(m_database.now());
        database.transaction([&] {
            if (!runs.empty()) {
                database.execute("UPDATE runs\nSET status = ?, finished_at = ?, error_message = "
                                 "COALESCE(error_message, ?)\nWHERE status = ?;",
                                 {enumText(RunStatus::interrupted), now, runRecoveryMessage, running});
            }
            if (deliveryCount > 0) {
                database.execute("UPDATE deliveries\nSET status = ?, finished_at = ?, error_message = "
                                 "COALESCE(error_message, ?)\nWHERE status = ?;",
                                 {enumText(DeliveryStatus::failed), now, deliveryRecoveryMessage, running});
            }
            if (attemptCount > 0) {
                database.execute(
                    "UPDATE llm_attempts\nSET status = ?, finished_at = ?, updated_at = ?\nWHERE status "
                    "= ?;",
                    {enumText(LLMAttemptStatus::failed), now, now, running});
            }
            std::vector<std::int64_t> deliveringReports;
            for (const auto& run : runs) {
                if (!run.id || run.kind != RunKind::digest) {
                    continue;
                }
                if (!run.reportID) {
                    // Interrupted during analysis: the next digest resumes from these jobs.
                    database.execute(
                        "UPDATE digest_paper_jobs\nSET status = ?, updated_at = ?\nWHERE run_id = ?\n  "
                        "AND status IN (?, ?);",
                        {enumText(DigestPaperJobStatus::queued), now, *run.id,
                         enumText(DigestPaperJobStatus::running), enumText(DigestPaperJobStatus::queued)});
                } else if (std::find(deliveringReports.begin(), deliveringReports.end(), *run.reportID) ==
                           deliveringReports.end()) {
                    deliveringReports.push_back(*run.reportID);
                }
            }
            if (!deliveringReports.empty()) {
                SQLiteBindings bindings{enumText(PaperState::deliveryFailed), redeliveryMessage, now};
                bindings.insert(bindings.end(), deliveringReports.begin(), deliveringReports.end());
                database.execute(
                    "UPDATE papers\nSET state = ?, last_error = ?, updated_at = ?\nWHERE pushed_at IS "
                    "NULL\n  AND id IN (SELECT DISTINCT paper_id FROM report_entries WHERE report_id IN (" +
                        sqlPlaceholders(deliveringReports.size()) + "));",
                    bindings);
            }
            if (paperCount > 0) {
                // Papers of a report whose delivery was interrupted wait for re-delivery instead.
                database.execute("UPDATE papers\nSET state = ?, last_error = ?, updated_at = ?\nWHERE state "
                                 "= ?\n  AND pushed_at IS "
                                 "NULL\n  AND id NOT IN (\n    SELECT e.paper_id FROM report_entries e\n    "
                                 "JOIN runs r ON "
                                 "r.report_id = e.report_id\n    WHERE r.kind = ? AND r.status = ? AND "
                                 "r.report_id IS NOT NULL\n  );",
                                 {enumText(PaperState::queued), requeueMessage, now,
                                  enumText(PaperState::analyzing), enumText(RunKind::digest),
                                  enumText(RunStatus::interrupted)});
            }
        });
        return summary;
    });
}

} // namespace vellicor
