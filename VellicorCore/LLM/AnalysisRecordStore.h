#pragma once

#include "Domain/AnalysisInputMode.h"
#include "Domain/PaperRecord.h"
#include "LLM/LLMAttemptCompletion.h"
#include "LLM/LLMAttemptStart.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

struct PaperAnalysisResult;

// The stored rows the analysis engine writes: its job rows, the state of
// papers whose analysis failed, and one row per model attempt. The
// application's store is the database (AppDatabaseAnalysisRecordStore);
// tests may wrap it. Implementations are thread-safe (the jobs of a run
// write at the same time), write each call in one statement, and fail by
// throwing (AppError::database for the database).
class AnalysisRecordStore {
public:
    virtual ~AnalysisRecordStore() = default;

    // The job row becomes "running".
    virtual void markDigestPaperJobRunning(std::int64_t jobID) = 0;
    // The job row becomes "succeeded" with the analysis as JSON, the final
    // provider, model and input, whether a later route of the list answered,
    // and no last error.
    virtual void finishDigestPaperJobSuccess(std::int64_t jobID, const PaperAnalysisResult& result,
                                             const std::string& finalProvider, const std::string& finalModel,
                                             AnalysisInputMode finalAnalysisSource, bool fallbackUsed) = 0;
    // The job row becomes "failed" with the message as its last error.
    virtual void finishDigestPaperJobFailure(std::int64_t jobID, const std::string& errorMessage) = 0;
    // Sets the state and last error of the papers; nothing for no ids.
    virtual void markPapersState(const std::vector<std::int64_t>& paperIDs, PaperState state,
                                 const std::optional<std::string>& errorMessage) = 0;

    // Inserts a "running" attempt row and returns its id.
    virtual std::int64_t insertLLMAttempt(const LLMAttemptStart& start) = 0;
    // Completes the attempt row of that id.
    virtual void finishLLMAttempt(std::int64_t attemptID, const LLMAttemptCompletion& completion) = 0;
};

} // namespace vellicor
