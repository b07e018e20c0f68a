#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class SQLiteDatabase;
struct DigestPaperJobRecord;
struct LLMAttemptRecord;
struct RunLLMContext;
struct RunRecord;
enum class RunKind;
enum class RunStatus;

// Run, job and attempt statements that run on a connection the caller holds
// (inside its transaction when it opened one). Defined in RunRepository.cpp.
// Throw AppError::database.
namespace RunStatements {

// A "running" row stamped `now`; returns its id.
std::int64_t startRun(SQLiteDatabase& database, RunKind kind, const std::string& workflowID,
                      std::optional<std::int64_t> reportID, const std::optional<RunLLMContext>& llmContext,
                      Date now);
void finishRun(SQLiteDatabase& database, std::int64_t id, RunStatus status,
               const std::optional<std::string>& statsJSON, const std::optional<std::string>& errorMessage,
               Date now);
std::vector<RunRecord> recentRuns(SQLiteDatabase& database, const std::string& workflowID,
                                  std::int64_t limit);
std::optional<Date> latestRunDate(SQLiteDatabase& database, RunKind kind, const std::string& workflowID);
std::optional<RunRecord> latestCompletedFetch(SQLiteDatabase& database, const std::string& workflowID);

std::vector<DigestPaperJobRecord> digestPaperJobs(SQLiteDatabase& database, std::int64_t runID);
std::vector<DigestPaperJobRecord> digestPaperJobs(SQLiteDatabase& database,
                                                  const std::vector<std::int64_t>& runIDs);
std::vector<LLMAttemptRecord> llmAttempts(SQLiteDatabase& database, const std::vector<std::int64_t>& jobIDs);

} // namespace RunStatements

} // namespace vellicor
