#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>

namespace vellicor {

// Pacing, retry and timeout values of one digest run's analysis. There are
// no built-in defaults: the run engine fills every field.
struct LLMExecutionPolicy {
    double dispatchIntervalSeconds = 0;
    std::int64_t maxAttemptsPerEndpoint = 0;
    std::int64_t maxRepairAttempts = 0;
    double requestTimeoutSeconds = 0;
    std::int64_t circuitBreakerThreshold = 0;
    double cooldownSeconds = 0;

    bool operator==(const LLMExecutionPolicy&) const = default;
};

// Keys are the field names, all required.
void to_json(Json& json, const LLMExecutionPolicy& value);
void from_json(const Json& json, LLMExecutionPolicy& value);

} // namespace vellicor
