#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class DatabaseConnection;
struct DigestPaperJobRecord;
struct LLMAttemptRecord;
struct PaperAnalysisResult;
struct RecoverySummary;
struct RunLLMContext;
struct RunRecord;
enum class AnalysisInputMode;
enum class LLMAttemptPhase;
enum class LLMAttemptStatus;
enum class LLMErrorKind;
enum class RunKind;
enum class RunStatus;

// Runs, the digest paper jobs of a run (one per paper, so an interrupted
// digest can resume), the model attempts under each job, and the start-up
// recovery of what a previous process left open. Rows are stamped with the
// database's clock. Operations block on the database's lock and throw
// AppError::database for a rejected statement.
class RunRepository {
public:
    explicit RunRepository(DatabaseConnection& database);

    // A "running" row stamped now; NULL model columns without a context. Returns its id.
    std::int64_t startRun(RunKind kind, const std::string& workflowID, std::optional<std::int64_t> reportID,
                          const std::optional<RunLLMContext>& llmContext);
    void updateRunReportID(std::int64_t id, std::optional<std::int64_t> reportID);
    // Absent texts overwrite the columns with NULL.
    void finishRun(std::int64_t id, RunStatus status, const std::optional<std::string>& statsJSON,
                   const std::optional<std::string>& errorMessage);
    std::vector<RunRecord> recentRuns(const std::string& workflowID, std::int64_t limit); // newest first
    // Finish time, else start time, of the newest run of the kind; nothing
    // when there is none or it does not read.
    std::optional<Date> latestRunDate(RunKind kind, const std::string& workflowID);
    std::optional<RunRecord> latestInterruptedDigestRun(const std::string& workflowID);
    // Newest finished fetch or tracking import that stored a summary, any status.
    std::optional<RunRecord> latestCompletedFetch(const std::string& workflowID);

    // One queued job per paper at its list position; existing jobs of the
    // run are kept as they are. Returns every job of the run.
    std::vector<DigestPaperJobRecord> createDigestPaperJobs(std::int64_t runID, const std::string& workflowID,
                                                            const std::vector<std::int64_t>& paperIDs);
    std::vector<DigestPaperJobRecord> digestPaperJobs(std::int64_t runID); // by position
    // Highest run id first, each run by position; no statement for no ids.
    std::vector<DigestPaperJobRecord> digestPaperJobs(const std::vector<std::int64_t>& runIDs);
    void markDigestPaperJobRunning(std::int64_t id);
    // Clears the job's last error.
    void finishDigestPaperJobSuccess(std::int64_t id, const PaperAnalysisResult& result,
                                     const std::string& finalProvider, const std::string& finalModel,
                                     AnalysisInputMode finalAnalysisSource, bool fallbackUsed);
    void finishDigestPaperJobFailure(std::int64_t id, const std::string& errorMessage);
    // A "running" attempt; returns its id.
    std::int64_t insertLLMAttempt(std::int64_t jobID, std::int64_t runID, const std::string& workflowID,
                                  std::int64_t paperID, LLMAttemptPhase phase, AnalysisInputMode inputMode,
                                  const std::optional<std::string>& profileID, const std::string& provider,
                                  const std::string& model, std::int64_t attemptIndex,
                                  std::optional<Date> scheduledAt, std::int64_t dispatchWaitMS);
    void finishLLMAttempt(std::int64_t id, std::optional<Date> startedAt, std::optional<Date> finishedAt,
                          LLMAttemptStatus status, std::optional<std::int64_t> httpStatus,
                          std::optional<LLMErrorKind> errorKind, bool retryable,
                          std::optional<std::int64_t> latencyMS, const std::optional<std::string>& usageJSON,
                          const std::optional<std::string>& sanitizedExcerpt);
    // Oldest first; no statement for no ids.
    std::vector<LLMAttemptRecord> llmAttempts(const std::vector<std::int64_t>& jobIDs);

    // Start-up recovery: closes, in one transaction, what the previous
    // process left running (runs, deliveries, model attempts), requeues the
    // jobs and papers of interrupted analyses and marks the papers of an
    // interrupted delivery for re-delivery. Writes nothing when nothing is open.
    RecoverySummary recoverInterruptedState();

private:
    DatabaseConnection& m_database;
};

} // namespace vellicor
