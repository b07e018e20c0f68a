#pragma once

#include "LLM/OpenAIMessageContent.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// One chat message of an OpenAI-compatible request (also carried by the
// cloud gateway's request); this program sends the roles "system" and "user".
struct OpenAIMessage {
    std::string role;
    OpenAIMessageContent content;

    bool operator==(const OpenAIMessage&) const = default;
};

// "role" and "content", both always written and required.
void to_json(Json& json, const OpenAIMessage& value);
void from_json(const Json& json, OpenAIMessage& value);

// The JSON array of `messages`, as to_json writes each, with every text
// moved instead of copied: page images make a message list megabytes.
Json messagesJSON(std::vector<OpenAIMessage>&& messages);

} // namespace vellicor
