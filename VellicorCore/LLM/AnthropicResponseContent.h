#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// One block of an Anthropic reply as read: its type and, for text blocks,
// its text (absent or null gives none).
struct AnthropicResponseContent {
    std::string type;
    std::optional<std::string> text;

    bool operator==(const AnthropicResponseContent&) const = default;
};

// "type" required, "text" optional; other keys are ignored.
void to_json(Json& json, const AnthropicResponseContent& value);
void from_json(const Json& json, AnthropicResponseContent& value);

} // namespace vellicor
