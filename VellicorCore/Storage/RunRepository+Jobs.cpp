// Digest paper jobs (one per run and paper, so an interrupted digest can
// resume) and the model attempts recorded under them.
#include "Storage/RunRepository.h"

#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/PaperAnalysisResult.h"
#include "Platform/Json.h"
#include "Platform/Timestamp.h"
#include "Storage/DatabaseConnection.h"
#include "Storage/Internal/RowDecoding.h"
#include "Storage/Internal/RunStatements.h"
#include "Storage/Internal/StoredValues.h"
#include "Storage/SQLPlaceholders.h"

namespace vellicor {

namespace {

// Keeps the progress of a digest run in the database: one job per paper, and the model attempts
// made for that job. createDigestPaperJobs queues the jobs, markDigestPaperJobRunning starts one,
// and one of the two finish methods records its outcome; insertLLMAttempt likewise returns the id
// that finishLLMAttempt closes. The updates find their row by id and do not check its earlier
// status, so the caller is responsible for the order. Reads are written once in RunStatements for
// code that already holds the connection, and the RunRepository methods of the same name wrap them
// in withConnection.
std::vector<DigestPaperJobRecord> decodeJobs(const std::vector<SQLiteRow>& rows) {
    std::vector<DigestPaperJobRecord> jobs;
    jobs.reserve(rows.size());
    for (const auto& row : rows) {
        jobs.push_back(RowDecoding::decodeDigestPaperJob(row));
    }
    return jobs;
}

} // namespace

// Two jobs of a run can share a position when createDigestPaperJobs was called with different
// lists; the id then fixes their order.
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
    // The jobs come back as one flat list, highest run id first, with the jobs of a run next to
    // each other. A run without jobs leaves no trace in it.
    return decodeJobs(database.query("SELECT *\nFROM digest_paper_jobs\nWHERE run_id IN (" +
                                         sqlPlaceholders(runIDs.size()) +
                                         ")\nORDER BY run_id DESC, position ASC, id ASC;",
                                     SQLiteBindings(runIDs.begin(), runIDs.end())));
}

// Attempts of different jobs are interleaved by creation time, not grouped by job, so a caller
// that wants them per job has to sort them out itself.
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
        // Taken once before the loop, so the jobs queued by one call share the same creation and
        // update time.
        const auto now = formatTimestamp(m_database.now());
        // Positions are indexes into this call's list. After a first call with papers 40 and 41, a
        // second with 41 and 42 leaves 41 at position 1 and adds 42 at position 1 as well.
        // Repeating a call that stopped halfway with the same list adds the missing jobs at their
        // intended positions.
        for (std::size_t position = 0; position < paperIDs.size(); ++position) {
            // A paper that already has a job in this run keeps it unchanged.
            database.execute(
                "INSERT INTO digest_paper_jobs (run_id, workflow_id, paper_id, position, status, "
                "created_at, updated_at)\nVALUES (?, ?, ?, ?, ?, ?, ?)\nON CONFLICT(run_id, paper_id) "
                "DO NOTHING;",
                {runID, workflowID, paperIDs[position], static_cast<std::int64_t>(position),
                 enumText(DigestPaperJobStatus::queued), now, now});
        }
        // Returns all jobs of the run, including those from earlier calls with their present
        // status, so a resumed digest can tell finished papers from open ones.
        return RunStatements::digestPaperJobs(database, runID);
    });
}

std::vector<DigestPaperJobRecord> RunRepository::digestPaperJobs(std::int64_t runID) {
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::digestPaperJobs(database, runID); });
}

std::vector<DigestPaperJobRecord> RunRepository::digestPaperJobs(const std::vector<std::int64_t>& runIDs) {
    // Tested here as well as in RunStatements, so that an empty list does not wait for the
    // database's lock.
    if (runIDs.empty()) {
        return {};
    }
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::digestPaperJobs(database, runIDs); });
}

// Touches just the status and the update time. A job started again after a failure therefore keeps
// its last_error until a success clears it or another failure replaces it.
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
        // One statement sets the status together with the result and the provider, model and
        // source that produced it, so no reader finds a succeeded job without its result. The
        // error of an earlier failed try is cleared at the same time.
        database.execute("UPDATE digest_paper_jobs\nSET status = ?, result_json = ?, final_provider = ?, "
                         "final_model = ?, final_analysis_source = ?, fallback_used = ?, last_error = NULL, "
                         "updated_at = ?\nWHERE id = ?;",
                         {enumText(DigestPaperJobStatus::succeeded), encodeJSON(result), finalProvider,
                          finalModel, enumText(finalAnalysisSource), SQLiteValue::boolean(fallbackUsed),
                          formatTimestamp(m_database.now()), id});
    });
}

// Leaves result_json and the final columns as they are; after a failure, the status decides
// whether a stored result counts.
void RunRepository::finishDigestPaperJobFailure(std::int64_t id, const std::string& errorMessage) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        database.execute(
            "UPDATE digest_paper_jobs\nSET status = ?, last_error = ?, updated_at = ?\nWHERE id = ?;",
            {enumText(DigestPaperJobStatus::failed), errorMessage, formatTimestamp(m_database.now()), id});
    });
}

// The row is written as running before the outcome is known, so an attempt cut off by the end of
// the process still leaves a record. The attempt index and the dispatch wait are stored as the
// caller passes them, without a check against earlier attempts.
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
        // This id is what finishLLMAttempt needs; it is read before the connection is released, so
        // it belongs to the row just inserted.
        return database.lastInsertRowID();
    });
}

// Start and finish times come from the caller, while updated_at comes from the database's clock.
// The whole outcome is overwritten, so an argument left empty clears its column, including one set
// by an earlier call for the same id.
void RunRepository::finishLLMAttempt(std::int64_t id, std::optional<Date> startedAt,
                                     std::optional<Date> finishedAt, LLMAttemptStatus status,
                                     std::optional<std::int64_t> httpStatus,
                                     std::optional<LLMErrorKind> errorKind, bool retryable,
                                     std::optional<std::int64_t> latencyMS,
                                     const std::optional<std::string>& usageJSON,
                                     const std::optional<std::string>& sanitizedExcerpt) {
    m_database.withConnection([&](SQLiteDatabase& database) {
        // enumText needs an actual value, so a missing error kind is turned into an empty
        // SQLiteValue by hand, where the other optional columns go through a helper.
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

// As with the job lists, an empty request returns before the connection is taken.
std::vector<LLMAttemptRecord> RunRepository::llmAttempts(const std::vector<std::int64_t>& jobIDs) {
    if (jobIDs.empty()) {
        return {};
    }
    return m_database.withConnection(
        [&](SQLiteDatabase& database) { return RunStatements::llmAttempts(database, jobIDs); });
}

} // namespace vellicor
