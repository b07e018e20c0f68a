#pragma once

#include <cstdint>

namespace vellicor {

// What start-up recovery found left open by the previous process, counted
// before it changed anything.
struct RecoverySummary {
    std::int64_t interruptedRunCount = 0;      // runs still "running"
    std::int64_t interruptedDeliveryCount = 0; // deliveries still "running"
    std::int64_t interruptedPaperCount = 0;    // undelivered papers still "analyzing"

    bool operator==(const RecoverySummary&) const = default;
};

} // namespace vellicor
