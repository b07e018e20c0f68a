/*
 * Builds the JSON object that uploadPDF sends as the single element of its item-creation request,
 * replacing whatever the caller's Json held before.
 */
#include "Zotero/ZoteroWebAttachmentPayload.h"

#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ZoteroWebAttachmentPayload& value) {
    json = Json::object();
    json["itemType"] = value.itemType;
    json["parentItem"] = value.parentItem;
    json["linkMode"] = value.linkMode;
    json["title"] = value.title;
    json["accessDate"] = value.accessDate;
    json["url"] = value.url;
    json["note"] = value.note;
    json["tags"] = toJSON(value.tags);
    json["relations"] = toJSON(value.relations);
    json["contentType"] = value.contentType;
    json["charset"] = value.charset;
    json["filename"] = value.filename;
    // uploadPDF leaves both unset at creation and sends the digest and time later, in the
    // authorisation form.
    jsonSetOptional(json, "md5", value.md5);
    jsonSetOptional(json, "mtime", value.mtime);
}

} // namespace vellicor
