/*
 * Maps the text-or-parts variant to JSON and back, choosing the branch by the held alternative
 * when writing and by the JSON type when reading.
 */
#include "LLM/OpenAIMessageContent.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const OpenAIMessageContent& value) {
    if (const auto* text = std::get_if<std::string>(&value.value)) {
        json = *text;
    } else {
        json = toJSON(std::get<std::vector<OpenAIMessagePart>>(value.value));
    }
}

void from_json(const Json& json, OpenAIMessageContent& value) {
    if (json.is_string()) {
        value.value = json.get<std::string>();
    } else if (json.is_array()) {
        value.value = jsonValue<std::vector<OpenAIMessagePart>>(json);
    } else {
        // JSON null ends here too, and value keeps what it held.
        throw JSONDecodeError("content: expected a string or an array of parts");
    }
}

} // namespace vellicor
