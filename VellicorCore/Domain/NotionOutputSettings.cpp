/*
 * Converts Notion output settings to and from JSON, reducing stored page targets to their token
 * reference.
 */
#include "Domain/NotionOutputSettings.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const NotionOutputSettings& value) {
    json = Json::object();
    json["integrationTokenRef"] = value.integrationTokenRef;
    json["databaseID"] = value.databaseID;
    json["targetType"] = toJSON(value.targetType);
    json["targetName"] = value.targetName;
    jsonSetOptional(json, "targetURL", value.targetURL);
}

void from_json(const Json& json, NotionOutputSettings& value) {
    NotionOutputSettings result;
    // A default of "" lets settings without this key load.
    result.integrationTokenRef = jsonOptional<std::string>(json, "integrationTokenRef", "");
    result.databaseID = jsonOptional<std::string>(json, "databaseID", "");
    // The stored kind is only compared, never copied, so `targetType` keeps the struct's default.
    // An absent kind is not a page and reads on.
    const auto targetType = jsonOptional<NotionTargetKind>(json, "targetType");
    if (targetType == NotionTargetKind::page) {
        // Reports go only to data sources; an older page target cannot be used.
        value = NotionOutputSettings{};
        // Only the token reference survives; the page's id, name and URL are dropped.
        value.integrationTokenRef = std::move(result.integrationTokenRef);
        return;
    }
    result.targetName = jsonOptional<std::string>(json, "targetName", "");
    result.targetURL = jsonOptional<std::string>(json, "targetURL");
    value = std::move(result);
}

} // namespace vellicor
