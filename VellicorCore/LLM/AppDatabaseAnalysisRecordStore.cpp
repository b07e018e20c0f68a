#include "LLM/AppDatabaseAnalysisRecordStore.h"

#include "Domain/PaperAnalysisResult.h"
#include "Storage/AppDatabase.h"

namespace vellicor {

AppDatabaseAnalysisRecordStore::AppDatabaseAnalysisRecordStore(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database)) {}

void AppDatabaseAnalysisRecordStore::markDigestPaperJobRunning(std::int64_t jobID) {
    m_database->markDigestPaperJobRunning(jobID);
}

void AppDatabaseAnalysisRecordStore::finishDigestPaperJobSuccess(
    std::int64_t jobID, const PaperAnalysisResult& result, const std::string& finalProvider,
    const std::string& finalModel, AnalysisInputMode finalAnalysisSource, bool fallbackUsed) {
    m_database->finishDigestPaperJobSuccess(jobID, result, finalProvider, finalModel, finalAnalysisSource,
                                            fallbackUsed);
}

void AppDatabaseAnalysisRecordStore::finishDigestPaperJobFailure(std::int64_t jobID,
                                                                 const std::string& errorMessage) {
    m_database->finishDigestPaperJobFailure(jobID, errorMessage);
}

void AppDatabaseAnalysisRecordStore::markPapersState(const std::vector<std::int64_t>& paperIDs,
                                                     PaperState state,
                                                     const std::optional<std::string>& errorMessage) {
    m_database->markPapersState(paperIDs, state, errorMessage);
}

std::int64_t AppDatabaseAnalysisRecordStore::insertLLMAttempt(const LLMAttemptStart& start) {
    return m_database->insertLLMAttempt(start.jobID, start.runID, start.workflowID, start.paperID,
                                        start.phase, start.inputMode, start.profileID, start.provider,
                                        start.model, start.attemptIndex, start.scheduledAt,
                                        start.dispatchWaitMS);
}

void AppDatabaseAnalysisRecordStore::finishLLMAttempt(std::int64_t attemptID,
                                                      const LLMAttemptCompletion& completion) {
    m_database->finishLLMAttempt(attemptID, completion.startedAt, completion.finishedAt, completion.status,
                                 completion.httpStatus, completion.errorKind, completion.retryable,
                                 completion.latencyMS, completion.usageJSON, completion.sanitizedExcerpt);
}

} // namespace vellicor
