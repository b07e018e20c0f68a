#pragma once

#include "Domain/OpenAIImageURL.h"
#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// One part of a chat message's content list: a text part ("text") or a page
// image ("image_url").
struct OpenAIMessagePart {
    std::string type;
    std::optional<std::string> text;
    std::optional<OpenAIImageURL> imageURL;

    static OpenAIMessagePart textPart(std::string text) { return {"text", std::move(text), std::nullopt}; }
    static OpenAIMessagePart imagePart(std::string url) {
        return {"image_url", std::nullopt, OpenAIImageURL{std::move(url)}};
    }

    bool operator==(const OpenAIMessagePart&) const = default;
};

// "type" always; "text" and "image_url" only when present.
void to_json(Json& json, const OpenAIMessagePart& value);
void from_json(const Json& json, OpenAIMessagePart& value);

} // namespace vellicor
