/*
 * Converts the Markdown folder setting to and from a JSON object with one required key, without
 * checking the path.
 */
#include "Domain/MarkdownOutputSettings.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const MarkdownOutputSettings& value) {
    json = Json{{"directoryPath", value.directoryPath}};
}

void from_json(const Json& json, MarkdownOutputSettings& value) {
    value.directoryPath = jsonRequired<std::string>(json, "directoryPath");
}

} // namespace vellicor
