#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The token endpoint's reply. Read strictly from the keys "access_token",
// "refresh_token", "id_token", "token_type", "expires_in" and "scope"; other
// keys are ignored. Holds secrets: never logged, never part of a message.
struct ChatGPTTokenResponse {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::string> idToken;
    std::string tokenType;
    double expiresIn = 0; // seconds
    std::optional<std::string> scope;

    bool operator==(const ChatGPTTokenResponse&) const = default;
};

// Throws JSONDecodeError for a missing required key or a value of another
// JSON type; the message names the key, never a value.
void from_json(const Json& json, ChatGPTTokenResponse& response);

} // namespace vellicor
