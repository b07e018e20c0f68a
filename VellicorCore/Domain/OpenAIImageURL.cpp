/*
 * Converts an image reference to and from a one-key JSON object, failing when the key is missing.
 */
#include "Domain/OpenAIImageURL.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const OpenAIImageURL& value) {
    json = Json{{"url", value.url}};
}

void from_json(const Json& json, OpenAIImageURL& value) {
    value.url = jsonRequired<std::string>(json, "url");
}

} // namespace vellicor
