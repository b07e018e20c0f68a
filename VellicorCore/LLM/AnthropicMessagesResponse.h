#pragma once

#include "LLM/AnthropicResponseContent.h"
#include "Platform/JsonFwd.h"

#include <vector>

namespace vellicor {

// An Anthropic messages reply as read: only its content blocks.
struct AnthropicMessagesResponse {
    std::vector<AnthropicResponseContent> content;

    bool operator==(const AnthropicMessagesResponse&) const = default;
};

// "content" required and an array; every other key is ignored. Reading
// throws JSONDecodeError when it is missing, null or not an array, or a
// block has no "type".
void to_json(Json& json, const AnthropicMessagesResponse& value);
void from_json(const Json& json, AnthropicMessagesResponse& value);

} // namespace vellicor
