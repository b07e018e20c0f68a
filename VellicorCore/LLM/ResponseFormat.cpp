/*
 * Converts the wanted reply format to and from a JSON object whose one key is `type`.
 */
#include "LLM/ResponseFormat.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ResponseFormat& value) {
    json = Json{{"type", value.type}};
}

void from_json(const Json& json, ResponseFormat& value) {
    value.type = jsonRequired<std::string>(json, "type");
}

} // namespace vellicor
