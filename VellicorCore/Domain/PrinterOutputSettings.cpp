/*
 * Maps printer settings to a four-key JSON object and back.
 */
#include "Domain/PrinterOutputSettings.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const PrinterOutputSettings& value) {
    json = Json::object();
    json["printerName"] = value.printerName;
    json["paperName"] = value.paperName;
    json["duplex"] = value.duplex;
    json["copies"] = value.copies;
}

void from_json(const Json& json, PrinterOutputSettings& value) {
    // The struct's defaults, such as one copy and no duplex, don't fill in for missing keys; each
    // key must be present.
    value.printerName = jsonRequired<std::string>(json, "printerName");
    value.paperName = jsonRequired<std::string>(json, "paperName");
    value.duplex = jsonRequired<bool>(json, "duplex");
    value.copies = jsonRequired<std::int64_t>(json, "copies");
}

} // namespace vellicor
