#include "Domain/ZoteroSaveRecord.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(ZoteroSaveRecordTest, IdentityAndJSONForm) {
    ZoteroSaveRecord record;
    record.workflowID = "WF-1";
    record.paperID = 42;
    record.targetTreeViewID = "L1";
    record.status = ZoteroSaveStatus::success;
    record.savedAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    record.updatedAt = *parseTimestamp("2024-05-01T08:30:16.000Z");
    record.lastSessionID = "S-9";
    EXPECT_EQ(record.id(), "WF-1:42");

    const auto json = toJSON(record);
    EXPECT_EQ(json, Json::parse(R"({"workflowID": "WF-1", "paperID": 42, "targetTreeViewID": "L1",
        "status": "success", "savedAt": "2024-05-01T08:30:15.123Z", "updatedAt": "2024-05-01T08:30:16.000Z",
        "lastSessionID": "S-9"})"));
    EXPECT_EQ(decodeJSONStrict<ZoteroSaveRecord>(encodeJSON(record)), record);

    Json failedWithoutOptionals = json;
    failedWithoutOptionals.erase("savedAt");
    failedWithoutOptionals.erase("lastSessionID");
    failedWithoutOptionals["status"] = "failed";
    failedWithoutOptionals["lastError"] = nullptr;
    const auto decoded = jsonValue<ZoteroSaveRecord>(failedWithoutOptionals);
    EXPECT_EQ(decoded.status, ZoteroSaveStatus::failed);
    EXPECT_FALSE(decoded.savedAt.has_value());
    EXPECT_FALSE(decoded.lastError.has_value());

    for (const char* key : {"workflowID", "paperID", "targetTreeViewID", "status", "updatedAt"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(jsonValue<ZoteroSaveRecord>(missing), JSONDecodeError);
    }
    Json badStatus = json;
    badStatus["status"] = "succeeded";
    EXPECT_THROW(jsonValue<ZoteroSaveRecord>(badStatus), JSONDecodeError);
}

} // namespace
} // namespace vellicor
