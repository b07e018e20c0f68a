#pragma once

#include "Domain/PaperAnalysisResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The result of one route chain of a paper job. A plain value.
struct RouteExecutionOutcome {
    std::optional<PaperAnalysisResult> analysis; // decoded or repaired; nothing when the chain gave up
    std::int64_t fallbackSwitchCount = 0;        // moves to a next route (plus a successful repair's)
    std::int64_t totalAttemptCount = 0;          // requests the chain dispatched, repairs included
    std::int64_t dispatchWaitMS = 0;             // summed waits of the chain's leases
    std::string lastErrorMessage;                // empty on success; else the last failure's text
    // The run was cancelled: the chain stopped at once and its job stays
    // unfinished (nothing is written as failed).
    bool cancelled = false;
    // A reply decoded, but its success could not be stored: the job fails
    // with `lastErrorMessage`, the storage error, and no other route is tried.
    bool successNotRecorded = false;

    bool operator==(const RouteExecutionOutcome&) const = default;
};

} // namespace vellicor
