/*
 * Writes a save request as a JSON object with three keys, converting the items through toJSON.
 */
#include "Zotero/ZoteroSaveItemsRequest.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ZoteroSaveItemsRequest& value) {
    json = Json::object();
    json["sessionID"] = value.sessionID;
    json["uri"] = value.uri;
    json["items"] = toJSON(value.items);
}

} // namespace vellicor
