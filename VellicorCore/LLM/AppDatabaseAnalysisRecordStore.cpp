/*
 * Forwards each call to one of two repositories taken from the same database, adding no logic of
 * its own. Job and attempt calls go to the runs repository, and paper states go to the papers
 * repository. Nothing is caught here, so an exception from a repository reaches the caller.
 */
#include "LLM/AppDatabaseAnalysisRecordStore.h"

#include "Domain/PaperAnalysisResult.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"

namespace vellicor {

AppDatabaseAnalysisRecordStore::AppDatabaseAnalysisRecordStore(const std::shared_ptr<AppDatabase>& database)
    : m_runs(sharedPart(database, &AppDatabase::runs))
    , m_papers(sharedPart(database, &AppDatabase::papers)) {}

void AppDatabaseAnalysisRecordStore::markDigestPaperJobRunning(std::int64_t jobID) {
    m_runs->markDigestPaperJobRunning(jobID);
}

void AppDatabaseAnalysisRecordStore::finishDigestPaperJobSuccess(
    std::int64_t jobID, const PaperAnalysisResult& result, const std::string& finalProvider,
    const std::string& finalModel, AnalysisInputMode finalAnalysisSource, bool fallbackUsed) {
    // `finalProvider` and `finalModel` are both strings, so swapping them would still compile and
    // would store each under the other's meaning.
    m_runs->finishDigestPaperJobSuccess(jobID, result, finalProvider, finalModel, finalAnalysisSource,
                                        fallbackUsed);
}

void AppDatabaseAnalysisRecordStore::finishDigestPaperJobFailure(std::int64_t jobID,
                                                                 const std::string& errorMessage) {
    m_runs->finishDigestPaperJobFailure(jobID, errorMessage);
}

void AppDatabaseAnalysisRecordStore::markPapersState(const std::vector<std::int64_t>& paperIDs,
                                                     PaperState state,
                                                     const std::optional<std::string>& errorMessage) {
    // The whole list goes over in one call, and an absent error message is passed on as absent,
    // not as an empty string.
    m_papers->markPapersState(paperIDs, state, errorMessage);
}

std::int64_t AppDatabaseAnalysisRecordStore::insertLLMAttempt(const LLMAttemptStart& start) {
    // The record is unpacked into positional arguments, so their order must follow the
    // repository's parameter list. The returned id is the one to pass to finishLLMAttempt.
    return m_runs->insertLLMAttempt(start.jobID, start.runID, start.workflowID, start.paperID, start.phase,
                                    start.inputMode, start.profileID, start.provider, start.model,
                                    start.attemptIndex, start.scheduledAt, start.dispatchWaitMS);
}

void AppDatabaseAnalysisRecordStore::finishLLMAttempt(std::int64_t attemptID,
                                                      const LLMAttemptCompletion& completion) {
    m_runs->finishLLMAttempt(attemptID, completion.startedAt, completion.finishedAt, completion.status,
                             completion.httpStatus, completion.errorKind, completion.retryable,
                             completion.latencyMS, completion.usageJSON, completion.sanitizedExcerpt);
}

} // namespace vellicor
