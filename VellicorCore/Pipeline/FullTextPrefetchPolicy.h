#pragma once

#include "Retrieval/GlobalRequestLanePolicy.h"

namespace vellicor {

// How the background full-text prefetch works through its candidates.
struct FullTextPrefetchPolicy {
    // The most papers one prefetch call resolves at the same time (one
    // worker each); values below 1 count as 1.
    int maxConcurrentResolutions = 3;
    // A worker's pause before each paper after its first is drawn from this
    // range. The application never pauses: pacing is the business of the
    // resolver's request lane and download limits.
    SecondsRange interRequestDelayRange{0.0, 0.0};

    bool operator==(const FullTextPrefetchPolicy&) const = default;
};

} // namespace vellicor
