/*
 * Converts a block's media source to and from JSON, where mediaType is spelled "media_type";
 * reading requires all three keys, and contentJSON() writes the same ones.
 */
#include "LLM/AnthropicMediaSource.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AnthropicMediaSource& value) {
    json = Json{{"type", value.type}, {"media_type", value.mediaType}, {"data", value.data}};
}

void from_json(const Json& json, AnthropicMediaSource& value) {
    value.type = jsonRequired<std::string>(json, "type");
    value.mediaType = jsonRequired<std::string>(json, "media_type");
    value.data = jsonRequired<std::string>(json, "data");
}

} // namespace vellicor
