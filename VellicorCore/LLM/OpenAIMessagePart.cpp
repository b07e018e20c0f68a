/*
 * Converts one message part to and from JSON, carrying the type text and the two optional fields
 * independently of each other.
 */
#include "LLM/OpenAIMessagePart.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const OpenAIMessagePart& value) {
    json = Json{{"type", value.type}};
    jsonSetOptional(json, "text", value.text);
    jsonSetOptional(json, "image_url", value.imageURL);
}

void from_json(const Json& json, OpenAIMessagePart& value) {
    value.type = jsonRequired<std::string>(json, "type");
    value.text = jsonOptional<std::string>(json, "text");
    value.imageURL = jsonOptional<OpenAIImageURL>(json, "image_url");
}

} // namespace vellicor
