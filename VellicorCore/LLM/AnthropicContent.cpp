/*
 * Builds the content blocks of a request message and converts them to and from JSON. to_json()
 * copies a block, while contentJSON() moves a whole list; they must write the same keys, so a new
 * field has to be added to both and to from_json().
 */
#include "LLM/AnthropicContent.h"

#include "Platform/Json.h"

namespace vellicor {

namespace {

void removeEvery(std::string& text, std::string_view fragment) {
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at)) {
        text.erase(at, fragment.size());
    }
}

} // namespace

AnthropicContent AnthropicContent::imageDataURL(std::string_view dataURL) {
    static constexpr std::string_view defaultMediaType = "image/png";
    // Only the first comma separates the parts: "data:image/jpeg;base64,AAAA" gives the media type
    // "image/jpeg" and the data "AAAA".
    const auto comma = dataURL.find(',');
    const std::string_view header = comma == std::string_view::npos ? dataURL : dataURL.substr(0, comma);
    const std::string_view data =
        comma == std::string_view::npos ? std::string_view() : dataURL.substr(comma + 1);
    if (header.empty() || data.empty()) {
        // Not both parts: nothing to take a media type from, so the input is
        // the data of a PNG, the only kind of image this program sends.
        return {"image", std::nullopt,
                AnthropicMediaSource{"base64", std::string(defaultMediaType), std::string(dataURL)}};
    }
    std::string mediaType(header);
    removeEvery(mediaType, "data:");
    removeEvery(mediaType, ";base64");
    return {"image", std::nullopt, AnthropicMediaSource{"base64", std::move(mediaType), std::string(data)}};
}

void to_json(Json& json, const AnthropicContent& value) {
    json = Json{{"type", value.type}};
    jsonSetOptional(json, "text", value.text);
    jsonSetOptional(json, "source", value.source);
}

void from_json(const Json& json, AnthropicContent& value) {
    value.type = jsonRequired<std::string>(json, "type");
    value.text = jsonOptional<std::string>(json, "text");
    value.source = jsonOptional<AnthropicMediaSource>(json, "source");
}

Json contentJSON(std::vector<AnthropicContent>&& content) {
    Json array = Json::array();
    for (auto& block : content) {
        Json written{{"type", std::move(block.type)}};
        // An absent part leaves its key out altogether and does not write null.
        if (block.text) {
            written["text"] = std::move(*block.text);
        }
        if (block.source) {
            // Written by hand and not through the source's to_json(), which takes a const value
            // and would copy the data.
            written["source"] = Json{{"type", std::move(block.source->type)},
                                     {"media_type", std::move(block.source->mediaType)},
                                     {"data", std::move(block.source->data)}};
        }
        array.push_back(std::move(written));
    }
    // The moved-from strings hold unspecified values, so the list is emptied and the caller is not
    // left with hollow blocks.
    content.clear();
    return array;
}

} // namespace vellicor
