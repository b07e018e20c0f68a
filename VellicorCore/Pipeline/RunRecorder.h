#pragma once

#include "Domain/RunLLMContext.h"
#include "Domain/RunRecord.h"
#include "Pipeline/RunConclusion.h"
#include "Platform/Required.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vellicor {

class AppDatabase;
struct DeliveryRetrySummary;
struct DigestSummary;
struct FetchSummary;

// The bookkeeping every run shares around its `runs` row: the row is
// written first, finished with the run's conclusion on a normal end, and
// finished "failed" with the error's text when anything fails after it.
// Holds no state; blocking; any thread.
class RunRecorder {
public:
    explicit RunRecorder(Required<AppDatabase> database);

    // Writes the run row, does `work(runID)` (returning RunConclusion<Summary>)
    // and finishes the row with its status, summary and message; returns the
    // summary. Throws AppError::database "找不到指定工作流。" for a workflow
    // that no longer exists (nothing written). When the row cannot be written
    // the error passes on; when anything fails after it, the row is finished
    // "failed" (a failure of that write is dropped) and the first error
    // passes on.
    template <class Summary, class Work>
    Summary recorded(RunKind kind, const std::string& workflowID,
                     const std::optional<RunLLMContext>& llmContext, Work&& work) const;

    // Finishes the row with the conclusion; returns its summary. Throws the storage's AppError.
    template <class Summary>
    Summary finish(std::int64_t runID, RunConclusion<Summary> conclusion) const {
        finishRow(runID, conclusion.status, summaryJSON(conclusion.summary), conclusion.message);
        return std::move(conclusion.summary);
    }

    // The failure path of a run row: call only inside a handler. Never throws
    // (the start-up recovery closes a row left "running").
    void finishFailed(std::int64_t runID) const noexcept;
    // The row of a stopped run stays open to be taken up again. Never throws.
    void finishInterrupted(std::int64_t runID) const noexcept;

private:
    // Throws AppError::database "找不到指定工作流。" when the workflow is gone:
    // the row references it, so the insert could only fail with a raw
    // storage message.
    std::int64_t startRow(RunKind kind, const std::string& workflowID,
                          const std::optional<RunLLMContext>& llmContext) const;
    void finishRow(std::int64_t runID, RunStatus status, const std::string& summaryJSON,
                   const std::optional<std::string>& message) const;
    // A run's summary as its row stores it.
    static std::string summaryJSON(const FetchSummary& summary);
    static std::string summaryJSON(const DigestSummary& summary);
    static std::string summaryJSON(const DeliveryRetrySummary& summary);

    Required<AppDatabase> m_database;
};

template <class Summary, class Work>
Summary RunRecorder::recorded(RunKind kind, const std::string& workflowID,
                              const std::optional<RunLLMContext>& llmContext, Work&& work) const {
    const std::int64_t runID = startRow(kind, workflowID, llmContext);
    try {
        return finish<Summary>(runID, work(runID));
    } catch (...) {
        finishFailed(runID);
        throw;
    }
}

} // namespace vellicor
