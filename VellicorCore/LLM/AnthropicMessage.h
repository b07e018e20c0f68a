#pragma once

#include "LLM/AnthropicContent.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// One message of an Anthropic request; this program sends one "user" message.
struct AnthropicMessage {
    std::string role;
    std::vector<AnthropicContent> content;

    bool operator==(const AnthropicMessage&) const = default;
};

// "role" and "content" (always an array of blocks, never a plain string).
void to_json(Json& json, const AnthropicMessage& value);
void from_json(const Json& json, AnthropicMessage& value);

} // namespace vellicor
