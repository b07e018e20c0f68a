/*
 * Builds the text identity of a library sync row and converts the row to and from JSON. Enums
 * travel as their table texts and dates through the shared date helpers. Writing and reading must
 * use the same keys, because an optional key that is misspelled on one side would read as absent
 * instead of failing.
 */
#include "Domain/ZoteroLibrarySyncRecord.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

// Joins only the fields that say which paper goes where, so the id stays the same when status,
// dates or remote keys change. Workflow "w1", paper 42 and user library 7 without a collection
// give "w1:42:user:7:root"; a present but empty collection key ends the id with a bare colon.
std::string ZoteroLibrarySyncRecord::id() const {
    return workflowID + ":" + std::to_string(paperID) + ":" + std::string(enumText(libraryType)) + ":" +
           std::to_string(libraryID) + ":" + collectionKey.value_or("root");
}

void to_json(Json& json, const ZoteroLibrarySyncRecord& value) {
    // Starting from a fresh object drops earlier content, so an absent optional cannot leave an
    // old key behind.
    json = Json::object();
    json["workflowID"] = value.workflowID;
    json["paperID"] = value.paperID;
    json["libraryType"] = toJSON(value.libraryType);
    json["libraryID"] = value.libraryID;
    jsonSetOptional(json, "collectionKey", value.collectionKey);
    jsonSetOptional(json, "remoteItemKey", value.remoteItemKey);
    jsonSetOptional(json, "remoteAttachmentKey", value.remoteAttachmentKey);
    jsonSetOptional(json, "remoteNoteKey", value.remoteNoteKey);
    jsonSetOptional(json, "reportNoteHash", value.reportNoteHash);
    jsonSetOptionalDate(json, "reportNoteSyncedAt", value.reportNoteSyncedAt);
    jsonSetOptionalDate(json, "attachmentSyncedAt", value.attachmentSyncedAt);
    json["status"] = toJSON(value.status);
    jsonSetOptionalDate(json, "syncedAt", value.syncedAt);
    json["updatedAt"] = jsonDate(value.updatedAt);
    jsonSetOptional(json, "lastError", value.lastError);
}

void from_json(const Json& json, ZoteroLibrarySyncRecord& value) {
    value.workflowID = jsonRequired<std::string>(json, "workflowID");
    value.paperID = jsonRequired<std::int64_t>(json, "paperID");
    value.libraryType = jsonRequired<ZoteroLibraryType>(json, "libraryType");
    value.libraryID = jsonRequired<std::int64_t>(json, "libraryID");
    // Optional fields are assigned even when their key is missing, which clears what a reused
    // value held before.
    value.collectionKey = jsonOptional<std::string>(json, "collectionKey");
    value.remoteItemKey = jsonOptional<std::string>(json, "remoteItemKey");
    value.remoteAttachmentKey = jsonOptional<std::string>(json, "remoteAttachmentKey");
    value.remoteNoteKey = jsonOptional<std::string>(json, "remoteNoteKey");
    value.reportNoteHash = jsonOptional<std::string>(json, "reportNoteHash");
    value.reportNoteSyncedAt = jsonOptionalDate(json, "reportNoteSyncedAt");
    value.attachmentSyncedAt = jsonOptionalDate(json, "attachmentSyncedAt");
    value.status = jsonRequired<ZoteroLibrarySyncStatus>(json, "status");
    value.syncedAt = jsonOptionalDate(json, "syncedAt");
    value.updatedAt = jsonRequiredDate(json, "updatedAt");
    value.lastError = jsonOptional<std::string>(json, "lastError");
}

} // namespace vellicor
