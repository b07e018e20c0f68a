#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The body of a refused cloud model gateway request: the gateway's own
// message for the user and whether sending again may help.
struct CloudLLMErrorResponse {
    std::string errorCode; // read, not used
    std::string message;
    bool retryable = false;
    std::optional<std::int64_t> retryAfterSeconds;
    std::optional<std::string> providerName;
    std::optional<std::string> routeID; // read, not used

    bool operator==(const CloudLLMErrorResponse&) const = default;
};

// Snake-case keys; "error_code", "message" and "retryable" required,
// "retry_after_seconds", "provider_name" and "route_id" optional; other keys
// ignored. A missing required key or a wrong type throws JSONDecodeError.
void to_json(Json& json, const CloudLLMErrorResponse& value);
void from_json(const Json& json, CloudLLMErrorResponse& value);

} // namespace vellicor
