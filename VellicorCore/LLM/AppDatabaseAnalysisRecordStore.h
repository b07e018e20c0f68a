#pragma once

#include "LLM/AnalysisRecordStore.h"

#include <memory>

namespace vellicor {

class AppDatabase;
class PaperRepository;
class RunRepository;

// The analysis engine's rows in the application database: the job and
// attempt rows in its runs repository, paper states in its papers
// repository; every call is one statement on the database's connection.
// Keeps the database open while it lives.
class AppDatabaseAnalysisRecordStore : public AnalysisRecordStore {
public:
    explicit AppDatabaseAnalysisRecordStore(const std::shared_ptr<AppDatabase>& database);

    void markDigestPaperJobRunning(std::int64_t jobID) override;
    void finishDigestPaperJobSuccess(std::int64_t jobID, const PaperAnalysisResult& result,
                                     const std::string& finalProvider, const std::string& finalModel,
                                     AnalysisInputMode finalAnalysisSource, bool fallbackUsed) override;
    void finishDigestPaperJobFailure(std::int64_t jobID, const std::string& errorMessage) override;
    void markPapersState(const std::vector<std::int64_t>& paperIDs, PaperState state,
                         const std::optional<std::string>& errorMessage) override;
    std::int64_t insertLLMAttempt(const LLMAttemptStart& start) override;
    void finishLLMAttempt(std::int64_t attemptID, const LLMAttemptCompletion& completion) override;

private:
    std::shared_ptr<RunRepository> m_runs;
    std::shared_ptr<PaperRepository> m_papers;
};

} // namespace vellicor
