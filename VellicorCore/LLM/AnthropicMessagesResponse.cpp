/*
 * Reads the reply down to its blocks; writing gives back only "content", so ignored keys do not
 * survive a round trip.
 */
#include "LLM/AnthropicMessagesResponse.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const AnthropicMessagesResponse& value) {
    json = Json{{"content", toJSON(value.content)}};
}

void from_json(const Json& json, AnthropicMessagesResponse& value) {
    value.content = jsonRequired<std::vector<AnthropicResponseContent>>(json, "content");
}

} // namespace vellicor
