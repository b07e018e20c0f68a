/*
 * Converts one reply block. A block without text still reads successfully, so code using `text`
 * must check that it is present.
 */
#include "LLM/AnthropicResponseContent.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AnthropicResponseContent& value) {
    json = Json{{"type", value.type}};
    jsonSetOptional(json, "text", value.text);
}

void from_json(const Json& json, AnthropicResponseContent& value) {
    value.type = jsonRequired<std::string>(json, "type");
    value.text = jsonOptional<std::string>(json, "text");
}

} // namespace vellicor
