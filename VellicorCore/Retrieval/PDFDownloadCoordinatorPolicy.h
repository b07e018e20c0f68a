#pragma once

#include "Retrieval/GlobalRequestLanePolicy.h"

#include <cstdint>

namespace vellicor {

// How publisher PDF downloads are paced inside the running process.
struct PDFDownloadCoordinatorPolicy {
    int maxConcurrentDownloads = 3;                      // over all hosts; values below 1 count as 1
    SecondsRange regularCooldownRange{90, 180};          // after an ordinary download of a host
    SecondsRange highRiskManualCooldownRange{900, 1800}; // after a manual download of a high-risk host
    std::uint64_t pollIntervalNanoseconds = 100'000'000; // shortest wait between two checks of a waiter

    // Three downloads at once, 90-180 s between two downloads of a host.
    static PDFDownloadCoordinatorPolicy live() { return {3, {90, 180}, {900, 1800}, 100'000'000}; }
    // Practically no pacing: 1000 at once, no cool-downs, 1 ms polls.
    static PDFDownloadCoordinatorPolicy unthrottled() { return {1000, {0, 0}, {0, 0}, 1'000'000}; }

    bool operator==(const PDFDownloadCoordinatorPolicy&) const = default;
};

} // namespace vellicor
