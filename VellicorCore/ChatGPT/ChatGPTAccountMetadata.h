#pragma once

#include "ChatGPT/ChatGPTAccountSummary.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The contents of "chatgpt_accounts.json": the accounts, the active one and
// the installation's host identifier. Only ChatGPTAuthService reads and
// writes it. JSON keys are the field names. A plain value.
struct ChatGPTAccountMetadata {
    std::string hostID;                          // "urn:uuid:" and a lower-case UUID
    std::vector<ChatGPTAccountSummary> accounts; // in the order of their first sign-in
    std::optional<std::string> activeID;
    // Clients the issuer registered in sign-ins that did not finish; sorted,
    // without duplicates.
    std::optional<std::vector<std::string>> pendingClientIDs;

    bool operator==(const ChatGPTAccountMetadata&) const = default;
};

void to_json(Json& json, const ChatGPTAccountMetadata& metadata);
// Strict: "hostID" and "accounts" are required.
void from_json(const Json& json, ChatGPTAccountMetadata& metadata);

} // namespace vellicor
