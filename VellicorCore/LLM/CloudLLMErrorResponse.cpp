/*
 * Converts the gateway's error body between JSON and record. The required keys also serve as the
 * test of whether a body is the gateway's own form: when decoding fails, CloudModelGatewayClient
 * falls back to the transport's classification.
 */
#include "LLM/CloudLLMErrorResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const CloudLLMErrorResponse& value) {
    json = Json::object();
    json["error_code"] = value.errorCode;
    json["message"] = value.message;
    json["retryable"] = value.retryable;
    jsonSetOptional(json, "retry_after_seconds", value.retryAfterSeconds);
    jsonSetOptional(json, "provider_name", value.providerName);
    jsonSetOptional(json, "route_id", value.routeID);
}

void from_json(const Json& json, CloudLLMErrorResponse& value) {
    // A JSON error body from elsewhere that lacks one of these three keys throws here.
    value.errorCode = jsonRequired<std::string>(json, "error_code");
    value.message = jsonRequired<std::string>(json, "message");
    value.retryable = jsonRequired<bool>(json, "retryable");
    value.retryAfterSeconds = jsonOptional<std::int64_t>(json, "retry_after_seconds");
    value.providerName = jsonOptional<std::string>(json, "provider_name");
    value.routeID = jsonOptional<std::string>(json, "route_id");
}

} // namespace vellicor
