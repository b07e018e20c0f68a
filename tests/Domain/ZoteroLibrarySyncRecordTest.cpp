/*
 * Checks the identity text and JSON form of a record that tracks syncing one paper to a Zotero
 * library. The minimal record sets only the required fields, and the tests fill in optional ones
 * on copies.
 */
#include "Domain/ZoteroLibrarySyncRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

ZoteroLibrarySyncRecord minimalRecord() {
    ZoteroLibrarySyncRecord record;
    record.workflowID = "WF-1";
    record.paperID = 42;
    record.libraryType = ZoteroLibraryType::group;
    record.libraryID = 77;
    record.status = ZoteroLibrarySyncStatus::failed;
    record.updatedAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    return record;
}

// The id joins workflow, paper, library type, library id and collection with colons. Only an
// absent collection key becomes "root"; an empty one leaves the last part empty, so the two remain
// distinct.
TEST(ZoteroLibrarySyncRecordTest, Identity) {
    auto record = minimalRecord();
    EXPECT_EQ(record.id(), "WF-1:42:group:77:root");
    record.collectionKey = "KEY1";
    EXPECT_EQ(record.id(), "WF-1:42:group:77:KEY1");
    record.collectionKey = "";
    EXPECT_EQ(record.id(), "WF-1:42:group:77:");
}

TEST(ZoteroLibrarySyncRecordTest, JSONForm) {
    const auto minimal = minimalRecord();
    // Unset optional fields are left out of the JSON, not written as null.
    EXPECT_EQ(toJSON(minimal), Json::parse(R"({"workflowID": "WF-1", "paperID": 42, "libraryType": "group",
        "libraryID": 77, "status": "failed", "updatedAt": "2024-05-01T08:30:15.123Z"})"));
    EXPECT_EQ(decodeJSONStrict<ZoteroLibrarySyncRecord>(encodeJSON(minimal)), minimal);

    auto full = minimal;
    full.collectionKey = "KEY1";
    full.remoteItemKey = "ITEM";
    full.remoteAttachmentKey = "ATT";
    full.remoteNoteKey = "NOTE";
    full.reportNoteHash = std::string(64, 'a');
    // The three times differ by a millisecond, so mixing up two of these fields would be noticed.
    full.reportNoteSyncedAt = *parseTimestamp("2024-05-02T00:00:00.001Z");
    full.attachmentSyncedAt = *parseTimestamp("2024-05-02T00:00:00.002Z");
    full.status = ZoteroLibrarySyncStatus::success;
    full.syncedAt = *parseTimestamp("2024-05-02T00:00:00.003Z");
    full.lastError = "旧错误";
    const auto json = toJSON(full);
    EXPECT_EQ(json["attachmentSyncedAt"], "2024-05-02T00:00:00.002Z");
    EXPECT_EQ(json["status"], "success");
    EXPECT_EQ(decodeJSONStrict<ZoteroLibrarySyncRecord>(encodeJSON(full)), full);

    for (const char* key : {"workflowID", "paperID", "libraryType", "libraryID", "status", "updatedAt"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(jsonValue<ZoteroLibrarySyncRecord>(missing), JSONDecodeError);
    }
    // An optional date may be absent, but a present one has to be readable. Without its
    // milliseconds it fails the whole record.
    Json badDate = json;
    badDate["syncedAt"] = "2024-05-02T00:00:00Z";
    EXPECT_THROW(jsonValue<ZoteroLibrarySyncRecord>(badDate), JSONDecodeError);
}

} // namespace
} // namespace vellicor
