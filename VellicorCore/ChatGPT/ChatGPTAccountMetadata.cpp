/*
 * Converts the account list's record to and from JSON; both directions must spell the four keys
 * alike, and each account goes through its own conversion.
 */
#include "ChatGPT/ChatGPTAccountMetadata.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ChatGPTAccountMetadata& metadata) {
    json = Json::object();
    json["hostID"] = metadata.hostID;
    json["accounts"] = toJSON(metadata.accounts);
    jsonSetOptional(json, "activeID", metadata.activeID);
    jsonSetOptional(json, "pendingClientIDs", metadata.pendingClientIDs);
}

void from_json(const Json& json, ChatGPTAccountMetadata& metadata) {
    // Fields are assigned one by one, so a failure at a later key leaves earlier ones overwritten.
    metadata.hostID = jsonRequired<std::string>(json, "hostID");
    metadata.accounts = jsonRequired<std::vector<ChatGPTAccountSummary>>(json, "accounts");
    metadata.activeID = jsonOptional<std::string>(json, "activeID");
    metadata.pendingClientIDs = jsonOptional<std::vector<std::string>>(json, "pendingClientIDs");
}

} // namespace vellicor
