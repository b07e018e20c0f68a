#pragma once

#include "Platform/Clock.h"

#include <cstdint>

namespace vellicor {

// The start slot a model request of a digest run was given by the run's
// LLMDispatchScheduler. A plain value.
struct LLMDispatchLease {
    Date scheduledAt{};              // the slot's start as the scheduler computed it
    Date startedAt{};                // the clock when the caller was let go, after any wait
    std::int64_t dispatchWaitMS = 0; // the computed wait (not a measured one); 0 without a wait

    bool operator==(const LLMDispatchLease&) const = default;
};

} // namespace vellicor
