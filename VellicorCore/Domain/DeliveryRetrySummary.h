#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>

namespace vellicor {

// What a delivery retry run did, stored as the run's statsJSON.
struct DeliveryRetrySummary {
    std::int64_t retriedReportCount = 0;
    std::int64_t resolvedReportCount = 0; // reports whose retried outputs all succeeded
    std::int64_t attemptedOutputCount = 0;
    std::int64_t succeededOutputCount = 0;
    std::int64_t failedOutputCount = 0;

    bool operator==(const DeliveryRetrySummary&) const = default;
};

// Keys are the field names, all required.
void to_json(Json& json, const DeliveryRetrySummary& summary);
void from_json(const Json& json, DeliveryRetrySummary& summary);

} // namespace vellicor
