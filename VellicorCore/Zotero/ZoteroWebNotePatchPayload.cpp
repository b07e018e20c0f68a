/*
 * Turns a note update into JSON with the HTML as its single key.
 */
#include "Zotero/ZoteroWebNotePatchPayload.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ZoteroWebNotePatchPayload& value) {
    json = Json::object();
    json["note"] = value.note;
}

} // namespace vellicor
