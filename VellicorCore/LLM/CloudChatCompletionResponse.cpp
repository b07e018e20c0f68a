/*
 * Converts the gateway's successful reply between JSON and record. CloudModelGatewayClient decodes
 * through it and turns a decoding error into an `invalidResponse` failure.
 */
#include "LLM/CloudChatCompletionResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const CloudChatCompletionResponse& value) {
    json = Json::object();
    json["provider_name"] = value.providerName;
    json["model"] = value.model;
    json["route_id"] = value.routeID;
    json["text"] = value.text;
    json["http_status"] = value.httpStatus;
    jsonSetOptional(json, "usage", value.usage);
    jsonSetOptional(json, "retry_after_seconds", value.retryAfterSeconds);
    jsonSetOptional(json, "sanitized_excerpt", value.sanitizedExcerpt);
}

void from_json(const Json& json, CloudChatCompletionResponse& value) {
    value.providerName = jsonRequired<std::string>(json, "provider_name");
    value.model = jsonRequired<std::string>(json, "model");
    value.routeID = jsonRequired<std::string>(json, "route_id");
    value.text = jsonRequired<std::string>(json, "text");
    // This status comes from the body and is separate from the HTTP status of the gateway's own
    // reply.
    value.httpStatus = jsonRequired<int>(json, "http_status");
    // An absent usage gives none, while an empty object gives a usage record whose three counts
    // are all none.
    value.usage = jsonOptional<CloudLLMUsage>(json, "usage");
    value.retryAfterSeconds = jsonOptional<std::int64_t>(json, "retry_after_seconds");
    value.sanitizedExcerpt = jsonOptional<std::string>(json, "sanitized_excerpt");
}

} // namespace vellicor
