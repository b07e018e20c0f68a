#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The image reference of an OpenAI-compatible message part of type
// "image_url"; for page images `url` holds a PNG data URL.
struct OpenAIImageURL {
    std::string url;

    bool operator==(const OpenAIImageURL&) const = default;
};

// {"url": ...}; the key is required.
void to_json(Json& json, const OpenAIImageURL& value);
void from_json(const Json& json, OpenAIImageURL& value);

} // namespace vellicor
