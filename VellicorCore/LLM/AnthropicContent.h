#pragma once

#include "LLM/AnthropicMediaSource.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellicor {

// One content block of an Anthropic request message: "text" or "image".
struct AnthropicContent {
    std::string type;
    std::optional<std::string> text;
    std::optional<AnthropicMediaSource> source;

    static AnthropicContent textBlock(std::string text) { return {"text", std::move(text), std::nullopt}; }

    // The image block of a data URL ("data:image/png;base64,<Base64>"): the
    // media type is the part before the first comma without "data:" and
    // ";base64", the data the part after it. An empty input gives an empty
    // PNG; an input without both parts is taken as bare data of a PNG.
    // Never fails.
    static AnthropicContent imageDataURL(std::string_view dataURL);

    bool operator==(const AnthropicContent&) const = default;
};

// "type" always; "text" and "source" only when present.
void to_json(Json& json, const AnthropicContent& value);
void from_json(const Json& json, AnthropicContent& value);

// The JSON array of `content`, as to_json writes each block, with every text
// moved instead of copied: page images make the list megabytes.
Json contentJSON(std::vector<AnthropicContent>&& content);

} // namespace vellicor
