/*
 * Converts the pacing, retry and timeout values of a run to and from a flat JSON object, with the
 * same six keys on both sides.
 */
#include "Domain/LLMExecutionPolicy.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const LLMExecutionPolicy& value) {
    json = Json::object();
    json["dispatchIntervalSeconds"] = value.dispatchIntervalSeconds;
    json["maxAttemptsPerEndpoint"] = value.maxAttemptsPerEndpoint;
    json["maxRepairAttempts"] = value.maxRepairAttempts;
    json["requestTimeoutSeconds"] = value.requestTimeoutSeconds;
    json["circuitBreakerThreshold"] = value.circuitBreakerThreshold;
    json["cooldownSeconds"] = value.cooldownSeconds;
}

// Assigns straight into the target in this order, so if a later key fails, the earlier fields are
// already replaced. Ranges are not checked here: a zero or negative number is passed on as read.
void from_json(const Json& json, LLMExecutionPolicy& value) {
    value.dispatchIntervalSeconds = jsonRequired<double>(json, "dispatchIntervalSeconds");
    value.maxAttemptsPerEndpoint = jsonRequired<std::int64_t>(json, "maxAttemptsPerEndpoint");
    value.maxRepairAttempts = jsonRequired<std::int64_t>(json, "maxRepairAttempts");
    value.requestTimeoutSeconds = jsonRequired<double>(json, "requestTimeoutSeconds");
    value.circuitBreakerThreshold = jsonRequired<std::int64_t>(json, "circuitBreakerThreshold");
    value.cooldownSeconds = jsonRequired<double>(json, "cooldownSeconds");
}

} // namespace vellicor
