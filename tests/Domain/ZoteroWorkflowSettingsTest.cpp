#include "Domain/ZoteroWorkflowSettings.h"

#include "Platform/Json.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(ZoteroWorkflowSettingsTest, DefaultIsFixedForTheProcess) {
    const auto& first = ZoteroWorkflowSettings::defaultSettings();
    const auto second = ZoteroWorkflowSettings::defaultSettings([] { return Date{}; });
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.enabled);
    EXPECT_FALSE(first.syncEnabled);
    EXPECT_EQ(first.targetTreeViewID, "");
    EXPECT_FALSE(first.syncLibraryID.has_value());
    EXPECT_FALSE(first.syncLibraryType.has_value());
    EXPECT_FALSE(first.syncCollectionKey.has_value());
}

TEST(ZoteroWorkflowSettingsTest, JSONForm) {
    ZoteroWorkflowSettings settings;
    settings.enabled = true;
    settings.targetTreeViewID = "C12";
    settings.targetName = "待读";
    settings.libraryName = "我的文库";
    settings.syncEnabled = true;
    settings.syncLibraryID = 99;
    settings.syncLibraryType = ZoteroLibraryType::group;
    settings.syncLibraryName = "课题组";
    settings.syncCollectionKey = "KEY1";
    settings.syncCollectionPath = "文献";
    settings.updatedAt = *parseTimestamp("2024-05-01T08:30:15.123Z");
    const auto json = toJSON(settings);
    EXPECT_EQ(json, Json::parse(R"({"enabled": true, "targetTreeViewID": "C12", "targetName": "待读",
        "libraryName": "我的文库", "syncEnabled": true, "syncLibraryID": 99, "syncLibraryType": "group",
        "syncLibraryName": "课题组", "syncCollectionKey": "KEY1", "syncCollectionPath": "文献",
        "updatedAt": "2024-05-01T08:30:15.123Z"})"));
    EXPECT_EQ(decodeJSONStrict<ZoteroWorkflowSettings>(encodeJSON(settings)), settings);

    Json withoutSyncPlace = json;
    withoutSyncPlace.erase("syncLibraryID");
    withoutSyncPlace.erase("syncLibraryType");
    withoutSyncPlace.erase("syncCollectionKey");
    const auto decoded = jsonValue<ZoteroWorkflowSettings>(withoutSyncPlace);
    EXPECT_FALSE(decoded.syncLibraryID.has_value());
    EXPECT_FALSE(decoded.syncLibraryType.has_value());
    EXPECT_FALSE(decoded.syncCollectionKey.has_value());
    EXPECT_EQ(toJSON(decoded), withoutSyncPlace);

    for (const char* key : {"enabled", "targetTreeViewID", "targetName", "libraryName", "syncEnabled",
                            "syncLibraryName", "syncCollectionPath", "updatedAt"}) {
        SCOPED_TRACE(key);
        Json missing = json;
        missing.erase(key);
        EXPECT_THROW(jsonValue<ZoteroWorkflowSettings>(missing), JSONDecodeError);
    }
    Json badType = json;
    badType["syncLibraryType"] = "organisation";
    EXPECT_THROW(jsonValue<ZoteroWorkflowSettings>(badType), JSONDecodeError);
}

} // namespace
} // namespace vellicor
