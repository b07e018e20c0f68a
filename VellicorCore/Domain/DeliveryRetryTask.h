#pragma once

#include "Domain/DailyReport.h"
#include "Domain/OutputConfig.h"

#include <cstdint>
#include <vector>

namespace vellicor {

// One report of a delivery retry run with what still waits for delivery.
// Built by the storage query that lists retry work; no JSON form.
struct DeliveryRetryTask {
    DailyReport report;
    std::vector<std::int64_t> paperIDs;  // undelivered papers of the report, ascending
    std::vector<OutputKind> failedKinds; // kinds whose latest delivery failed, by stored text

    bool operator==(const DeliveryRetryTask&) const = default;
};

} // namespace vellicor
