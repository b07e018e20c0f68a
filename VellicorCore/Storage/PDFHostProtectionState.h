#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// One publisher host's PDF download record for one local day (a row of
// pdf_host_daily_state, or the all-zero state when the day has no row yet).
// Within a day the counts only grow, the high-risk mark only switches on and
// the retry-after time only moves later.
struct PDFHostProtectionState {
    std::string host;   // trimmed and lower-cased; empty for a blank host name
    std::string dayKey; // "%04d-%02d-%02d" of the local day
    std::int64_t totalAttemptCount = 0;
    std::int64_t manualAttemptCount = 0; // attempts the user started
    bool isHighRisk = false;
    std::optional<Date> retryAfterUntil; // the host may not be tried before this time

    bool operator==(const PDFHostProtectionState&) const = default;
};

} // namespace vellicor
