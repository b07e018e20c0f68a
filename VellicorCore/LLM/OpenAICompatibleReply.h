#pragma once

#include "Domain/LLMUsage.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Reading the reply of an OpenAI-compatible chat-completions service: its
// message text and token usage. Pure; may run on any thread.
class OpenAICompatibleReply {
public:
    OpenAICompatibleReply() = delete;

    // The text and token usage of a reply.
    struct MessageContent {
        std::string text;
        std::optional<LLMUsage> usage;

        bool operator==(const MessageContent&) const = default;
    };

    // Reads a 2xx reply body: the first choice's message content as text
    // (trimmed, never empty) and the usage. Throws LLMRequestFailure of kind
    // `invalidResponse` naming `providerName` for anything unusable.
    static MessageContent extractMessageContent(std::string_view body, const std::string& providerName);

    // Any JSON value as text: texts as they are, numbers and booleans as
    // written, arrays as their non-empty element texts joined by
    // `separator`, objects by their first usable "text", "value", "content",
    // "reason", "message" or "status" (else as JSON). Null, a missing value
    // and nesting beyond the parser's limit give nothing. Never fails.
    static std::optional<std::string> normalizedContentString(const Json* value, std::string_view separator);

    // The "usage" object of a reply (integer counts only); nothing when the
    // value is not an object. Never fails.
    static std::optional<LLMUsage> usageFromOpenAICompatible(const Json* value);
};

} // namespace vellicor
