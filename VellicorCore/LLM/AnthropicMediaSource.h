#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The image of an Anthropic image block, carried inline as Base64.
struct AnthropicMediaSource {
    std::string type = "base64";
    std::string mediaType;
    std::string data; // Base64 text of the image

    bool operator==(const AnthropicMediaSource&) const = default;
};

// "type", "media_type" and "data", all always written and required.
void to_json(Json& json, const AnthropicMediaSource& value);
void from_json(const Json& json, AnthropicMediaSource& value);

} // namespace vellicor
