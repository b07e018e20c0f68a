#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// One ChatGPT account that has signed in on this computer (or a placeholder
// for a client the issuer registered in a sign-in that did not finish).
// Identified by `id`. JSON keys are the field names. A plain value.
struct ChatGPTAccountSummary {
    std::string id;                   // the OAuth client identifier of the account
    std::string subject;              // "sub" of its ID token; empty for a placeholder
    std::optional<std::string> email; // "email" of its ID token, when there was one
    bool hasCredentials = false;      // its credential is in the secret store

    // How the account is shown: the e-mail (or "ChatGPT 账户" without one),
    // " · " and the last six characters of the id (the whole id when shorter).
    std::string label() const;

    bool operator==(const ChatGPTAccountSummary&) const = default;
};

void to_json(Json& json, const ChatGPTAccountSummary& account);
// Strict: "id", "subject" and "hasCredentials" are required.
void from_json(const Json& json, ChatGPTAccountSummary& account);

} // namespace vellicor
