/*
 * Converts one message between record and JSON. Its blocks go through AnthropicContent's own
 * conversions, so a malformed block fails the whole message.
 */
#include "LLM/AnthropicMessage.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AnthropicMessage& value) {
    json = Json{{"role", value.role}, {"content", toJSON(value.content)}};
}

void from_json(const Json& json, AnthropicMessage& value) {
    value.role = jsonRequired<std::string>(json, "role");
    value.content = jsonRequired<std::vector<AnthropicContent>>(json, "content");
}

} // namespace vellicor
