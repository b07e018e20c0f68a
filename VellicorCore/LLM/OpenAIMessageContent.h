#pragma once

#include "LLM/OpenAIMessagePart.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <variant>
#include <vector>

namespace vellicor {

// The content of a chat message: one text, or a list of parts (a text part
// followed by page images).
struct OpenAIMessageContent {
    std::variant<std::string, std::vector<OpenAIMessagePart>> value;

    static OpenAIMessageContent text(std::string text) { return {std::move(text)}; }
    static OpenAIMessageContent parts(std::vector<OpenAIMessagePart> parts) { return {std::move(parts)}; }

    bool isText() const { return std::holds_alternative<std::string>(value); }

    bool operator==(const OpenAIMessageContent&) const = default;
};

// A text is written as a JSON string, parts as an array (also for one part).
// Reading takes a string as text, an array of part objects as parts, and
// fails on anything else.
void to_json(Json& json, const OpenAIMessageContent& value);
void from_json(const Json& json, OpenAIMessageContent& value);

} // namespace vellicor
