#include "LLM/OpenAIMessage.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const OpenAIMessage& value) {
    json = Json{{"role", value.role}, {"content", toJSON(value.content)}};
}

void from_json(const Json& json, OpenAIMessage& value) {
    value.role = jsonRequired<std::string>(json, "role");
    value.content = jsonRequired<OpenAIMessageContent>(json, "content");
}

} // namespace vellicor
