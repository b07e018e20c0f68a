#pragma once

#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// The tokens of one signed-in ChatGPT account, kept only in the secret store
// (account "chatgpt.oauth.<account id>") as the UTF-8 JSON of this record;
// every key is required. Never logged, never part of a message. A plain value.
struct ChatGPTCredential {
    std::string accessToken;
    std::string refreshToken; // never empty
    std::string idToken;      // from the sign-in, or a newer one from a renewal
    // When the access token expires. Stored as seconds since
    // 2001-01-01T00:00:00Z (not Unix time), fractions allowed.
    Date expiresAt{};
    std::vector<std::string> scopes; // as granted, in the order received

    bool operator==(const ChatGPTCredential&) const = default;
};

// 2001-01-01T00:00:00Z, the origin of the stored "expiresAt".
Date chatGPTCredentialReferenceDate();

void to_json(Json& json, const ChatGPTCredential& credential);
// Strict; an "expiresAt" that is no representable date fails too.
void from_json(const Json& json, ChatGPTCredential& credential);

} // namespace vellicor
