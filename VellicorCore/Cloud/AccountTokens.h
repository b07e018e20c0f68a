#pragma once

#include "Cloud/AccountSnapshot.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// The reply of sign-in, registration and token refresh. The tokens are
// secrets: never logged, never shown.
struct AccountTokens {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0; // seconds the access token lives
    AccountSnapshot account;

    bool operator==(const AccountTokens&) const = default;
};

// The field names as keys ("accessToken", "refreshToken", "expiresIn",
// "account"), all required: the stored session record is written so, and
// replies are read after their snake-case keys are converted.
void to_json(Json& json, const AccountTokens& tokens);
void from_json(const Json& json, AccountTokens& tokens);

} // namespace vellicor
