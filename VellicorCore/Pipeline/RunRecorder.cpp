/*
 * Wraps the start and the end of a run's row around the storage repositories. The template
 * `recorded` calls startRow, runs the work, then reaches finishRow through `finish`, or
 * finishFailed when something threw in between.
 */
#include "Pipeline/RunRecorder.h"

#include "Domain/DeliveryRetrySummary.h"
#include "Domain/DigestSummary.h"
#include "Domain/FetchSummary.h"
#include "Domain/WorkflowRecord.h"
#include "Pipeline/RunFailureText.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Storage/AppDatabase.h"
#include "Storage/RunRepository.h"
#include "Storage/WorkflowRepository.h"

namespace vellicor {

RunRecorder::RunRecorder(Required<AppDatabase> database)
    : m_database(std::move(database)) {}

std::int64_t RunRecorder::startRow(RunKind kind, const std::string& workflowID,
                                   const std::optional<RunLLMContext>& llmContext) const {
    if (!m_database->workflows().workflow(workflowID)) {
        throw AppError::database("找不到指定工作流。");
    }
    return m_database->runs().startRun(kind, workflowID, std::nullopt, llmContext);
}

void RunRecorder::finishRow(std::int64_t runID, RunStatus status, const std::string& summaryJSON,
                            const std::optional<std::string>& message) const {
    m_database->runs().finishRun(runID, status, summaryJSON, message);
}

// These overloads are defined here, so the header's templates can pick one by summary type while
// the summaries stay forward declared there.
std::string RunRecorder::summaryJSON(const FetchSummary& summary) {
    return encodeJSON(summary);
}

std::string RunRecorder::summaryJSON(const DigestSummary& summary) {
    return encodeJSON(summary);
}

std::string RunRecorder::summaryJSON(const DeliveryRetrySummary& summary) {
    return encodeJSON(summary);
}

void RunRecorder::finishFailed(std::int64_t runID) const noexcept {
    try {
        // The text comes from the exception the caller is handling. One thrown by this write is
        // caught and ended inside this function, so the caller's bare `throw` still rethrows the
        // first.
        m_database->runs().finishRun(runID, RunStatus::failed, std::nullopt, currentRunFailureText());
    } catch (...) {
        // The run's own error is what the caller must see; the start-up
        // recovery closes a row left "running".
    }
}

void RunRecorder::finishInterrupted(std::int64_t runID) const noexcept {
    try {
        // The text is taken from a fresh CancellationError, so unlike finishFailed this needs no
        // exception in flight.
        m_database->runs().finishRun(runID, RunStatus::interrupted, std::nullopt, CancellationError().what());
    } catch (...) {
        // The start-up recovery closes a row left "running".
    }
}

} // namespace vellicor
