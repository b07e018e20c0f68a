/*
 * Builds the JSON object for creating a child note, replacing whatever `json` held, with tags and
 * relations converted by toJSON.
 */
#include "Zotero/ZoteroWebNotePayload.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ZoteroWebNotePayload& value) {
    json = Json::object();
    json["itemType"] = value.itemType;
    json["parentItem"] = value.parentItem;
    json["note"] = value.note;
    json["tags"] = toJSON(value.tags);
    json["relations"] = toJSON(value.relations);
}

} // namespace vellicor
