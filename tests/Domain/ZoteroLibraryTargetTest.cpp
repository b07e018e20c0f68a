#include "Domain/ZoteroLibraryTarget.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

ZoteroLibraryTarget target(ZoteroLibraryType type, std::int64_t libraryID, std::optional<std::string> key,
                           std::string path) {
    return {type, libraryID, "我的文库", true, false, std::move(key), std::move(path), 0};
}

TEST(ZoteroLibraryTargetTest, DerivedTexts) {
    struct Case {
        const char* name;
        ZoteroLibraryTarget target;
        std::string id;
        std::string apiPathPrefix;
        std::string fullPathLabel;
    };
    const Case cases[] = {
        {"user library", target(ZoteroLibraryType::user, 12345, std::nullopt, ""), "user:12345:root",
         "users/12345", "我的文库"},
        {"group collection", target(ZoteroLibraryType::group, 77, "ABCD1234", "论文 / 2024"),
         "group:77:ABCD1234", "groups/77", "我的文库（群组） / 论文 / 2024"},
        {"group library", target(ZoteroLibraryType::group, 77, std::nullopt, ""), "group:77:root",
         "groups/77", "我的文库（群组）"},
        // Only an absent key becomes "root".
        {"empty key", target(ZoteroLibraryType::user, 1, "", ""), "user:1:", "users/1", "我的文库"},
        {"negative id", target(ZoteroLibraryType::user, -5, std::nullopt, ""), "user:-5:root", "users/-5",
         "我的文库"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.target.id(), c.id);
        EXPECT_EQ(c.target.apiPathPrefix(), c.apiPathPrefix);
        EXPECT_EQ(c.target.fullPathLabel(), c.fullPathLabel);
    }
}

TEST(ZoteroLibraryTargetTest, JSONForm) {
    const auto withKey = target(ZoteroLibraryType::group, 77, "ABCD1234", "论文");
    const auto json = toJSON(withKey);
    EXPECT_EQ(json, Json::parse(R"({"type": "group", "libraryID": 77, "name": "我的文库", "canWrite": true,
        "canEditFiles": false, "collectionKey": "ABCD1234", "collectionPath": "论文", "collectionDepth": 0})"));
    EXPECT_EQ(decodeJSONStrict<ZoteroLibraryTarget>(encodeJSON(withKey)), withKey);

    const auto library = target(ZoteroLibraryType::user, 1, std::nullopt, "");
    EXPECT_FALSE(toJSON(library).contains("collectionKey"));
    EXPECT_EQ(decodeJSONStrict<ZoteroLibraryTarget>(encodeJSON(library)), library);

    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() == "collectionKey") {
            continue;
        }
        SCOPED_TRACE(it.key());
        Json missing = json;
        missing.erase(it.key());
        EXPECT_THROW(jsonValue<ZoteroLibraryTarget>(missing), JSONDecodeError);
    }
    Json badType = json;
    badType["type"] = "Group";
    EXPECT_THROW(jsonValue<ZoteroLibraryTarget>(badType), JSONDecodeError);
}

} // namespace
} // namespace vellicor
