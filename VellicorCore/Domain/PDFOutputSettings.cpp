/*
 * Maps the PDF folder setting to a one-key JSON object and back, without interpreting the path
 * text.
 */
#include "Domain/PDFOutputSettings.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const PDFOutputSettings& value) {
    json = Json{{"directoryPath", value.directoryPath}};
}

void from_json(const Json& json, PDFOutputSettings& value) {
    value.directoryPath = jsonRequired<std::string>(json, "directoryPath");
}

} // namespace vellicor
