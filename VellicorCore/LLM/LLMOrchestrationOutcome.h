#pragma once

#include "Domain/PaperAnalysisResult.h"

#include <cstdint>
#include <vector>

namespace vellicor {

// What the analysis of one digest run hands back to the run engine. The six
// counters cover only the jobs run by this call. A plain value.
struct LLMOrchestrationOutcome {
    // The analyses stored with the jobs passed in (in job order), then the
    // new ones in the order their jobs finished.
    std::vector<PaperAnalysisResult> analyses;
    std::vector<std::int64_t> succeededPaperIDs; // each once, in no defined order
    // Each once, in no defined order; never a paper that got its analysis in
    // this run. Papers of jobs cleared by a cancellation are in neither list.
    std::vector<std::int64_t> failedPaperIDs;
    std::int64_t fallbackSwitchCount = 0;
    std::int64_t totalAttemptCount = 0;
    std::int64_t dispatchWaitMS = 0;
    std::int64_t fullTextAvailableCount = 0;
    std::int64_t fullTextUsedCount = 0;
    std::int64_t abstractFallbackCount = 0;

    bool operator==(const LLMOrchestrationOutcome&) const = default;
};

} // namespace vellicor
