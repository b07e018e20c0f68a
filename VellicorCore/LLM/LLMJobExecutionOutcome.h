#pragma once

#include "Domain/PaperAnalysisResult.h"

#include <cstdint>
#include <optional>

namespace vellicor {

// The result of one paper job of a digest run (also of a successful repair
// pass). A plain value.
struct LLMJobExecutionOutcome {
    std::optional<PaperAnalysisResult> analysis; // nothing when the job failed or was cancelled
    std::int64_t paperID = 0;
    // Route switches within each chain, plus 1 for the move from the
    // full-text chain to the abstract chain.
    std::int64_t fallbackSwitchCount = 0;
    std::int64_t totalAttemptCount = 0; // analysis and repair requests over both chains
    std::int64_t dispatchWaitMS = 0;
    bool fullTextAvailable = false; // the paper had full-text input
    bool usedFullText = false;      // the analysis came from the full-text chain
    // The analysis came from the abstract chain (or is the empty analysis)
    // while full-text input and full-text routes were both present.
    bool usedAbstractFallback = false;
    // The run was cancelled before the job finished: it is neither succeeded
    // nor failed, and its row is left for the next run.
    bool cancelled = false;

    bool operator==(const LLMJobExecutionOutcome&) const = default;
};

} // namespace vellicor
