#pragma once

#include "LLM/CloudLLMUsage.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The body of a successful cloud model gateway reply: which provider and
// model answered, and the answer.
struct CloudChatCompletionResponse {
    std::string providerName;
    std::string model;
    std::string routeID; // read, not used
    std::string text;
    int httpStatus = 0; // the upstream status the gateway reports
    std::optional<CloudLLMUsage> usage;
    std::optional<std::int64_t> retryAfterSeconds;
    std::optional<std::string> sanitizedExcerpt;

    bool operator==(const CloudChatCompletionResponse&) const = default;
};

// Snake-case keys; "provider_name", "model", "route_id", "text" and
// "http_status" required, "usage", "retry_after_seconds" and
// "sanitized_excerpt" optional; other keys ignored. A missing required key
// or a wrong type throws JSONDecodeError.
void to_json(Json& json, const CloudChatCompletionResponse& value);
void from_json(const Json& json, CloudChatCompletionResponse& value);

} // namespace vellicor
