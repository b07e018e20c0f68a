/*
 * Writes a session update as a JSON object; the tags key is written even when empty.
 */
#include "Zotero/ZoteroUpdateSessionRequest.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ZoteroUpdateSessionRequest& value) {
    json = Json::object();
    json["sessionID"] = value.sessionID;
    json["target"] = value.target;
    json["tags"] = value.tags;
}

} // namespace vellicor
