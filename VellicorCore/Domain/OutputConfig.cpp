/*
 * Builds, reads and serialises workflow outputs. The kind-specific settings travel as JSON text
 * inside configJSON, which notionPlaceholder encodes and decodeNotionSettings decodes, while the
 * record's own JSON form carries that text as a plain string.
 */
#include "Domain/OutputConfig.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

OutputConfig OutputConfig::notionPlaceholder(std::string workflowID, bool enabled, Date now,
                                             const UUIDFunction& makeID) {
    OutputConfig config;
    config.id = makeID();
    config.workflowID = std::move(workflowID);
    config.kind = OutputKind::notion;
    config.enabled = enabled;
    // Stores the encoded default settings rather than leaving the text blank, so
    // decodeNotionSettings has a real record to decode.
    config.configJSON = encodeJSON(NotionOutputSettings{});
    config.createdAt = now;
    config.updatedAt = now;
    return config;
}

NotionOutputSettings OutputConfig::decodeNotionSettings() const {
    // The fallback loses the token reference too, unlike a stored page target, which decodes and
    // keeps it.
    return decodeJSON<NotionOutputSettings>(configJSON).value_or(NotionOutputSettings{});
}

void to_json(Json& json, const OutputConfig& value) {
    json = Json::object();
    json["id"] = value.id;
    json["workflowID"] = value.workflowID;
    json["kind"] = toJSON(value.kind);
    json["enabled"] = value.enabled;
    // Written as a string, not as a nested object, so the exact text survives; equality compares
    // that text.
    json["configJSON"] = value.configJSON;
    json["createdAt"] = jsonDate(value.createdAt);
    json["updatedAt"] = jsonDate(value.updatedAt);
}

void from_json(const Json& json, OutputConfig& value) {
    value.id = jsonRequired<std::string>(json, "id");
    value.workflowID = jsonRequired<std::string>(json, "workflowID");
    value.kind = jsonRequired<OutputKind>(json, "kind");
    value.enabled = jsonRequired<bool>(json, "enabled");
    value.configJSON = jsonRequired<std::string>(json, "configJSON");
    value.createdAt = jsonRequiredDate(json, "createdAt");
    value.updatedAt = jsonRequiredDate(json, "updatedAt");
}

} // namespace vellicor
