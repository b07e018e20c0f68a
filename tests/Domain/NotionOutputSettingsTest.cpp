#include "Domain/NotionOutputSettings.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

NotionOutputSettings settings(std::string token, std::string databaseID, std::string name,
                              std::optional<std::string> url) {
    return {std::move(token), std::move(databaseID), NotionTargetKind::dataSource, std::move(name),
            std::move(url)};
}

TEST(NotionOutputSettingsTest, Decoding) {
    struct Case {
        const char* json;
        std::optional<NotionOutputSettings> expected; // nothing: the decoding fails
    };
    const Case cases[] = {
        {"{}", NotionOutputSettings{}},
        {R"({"integrationTokenRef": "shared.notion_token", "databaseID": "abc", "targetType": "page",
             "targetName": 5, "targetURL": "https://notion.so/p"})",
         settings("shared.notion_token", "", "", std::nullopt)},
        {R"({"databaseID": "abc"})", settings("", "abc", "", std::nullopt)},
        {R"({"databaseID": "abc", "targetType": "data_source", "targetName": "论文库",
             "targetURL": "https://notion.so/x"})",
         settings("", "abc", "论文库", "https://notion.so/x")},
        {R"({"integrationTokenRef": null, "databaseID": null, "targetType": null, "targetURL": null})",
         NotionOutputSettings{}},
        {R"({"targetType": "database"})", std::nullopt},
        {R"({"databaseID": 12})", std::nullopt},
        {R"({"targetName": ["x"]})", std::nullopt},
        {"[]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.expected) {
            EXPECT_EQ(decodeJSONStrict<NotionOutputSettings>(c.json), *c.expected);
        } else {
            EXPECT_THROW(decodeJSONStrict<NotionOutputSettings>(c.json), JSONDecodeError);
        }
    }
}

TEST(NotionOutputSettingsTest, Encoding) {
    EXPECT_EQ(encodeJSON(NotionOutputSettings{}),
              R"({"databaseID":"","integrationTokenRef":"","targetName":"","targetType":"data_source"})");
    const auto full = settings("shared.notion_token", "abc", "论文库", "https://notion.so/x");
    EXPECT_EQ(encodeJSON(full),
              R"({"databaseID":"abc","integrationTokenRef":"shared.notion_token",)"
              R"("targetName":"论文库","targetType":"data_source","targetURL":"https:\/\/notion.so\/x"})");
    EXPECT_EQ(decodeJSONStrict<NotionOutputSettings>(encodeJSON(full)), full);
}

} // namespace
} // namespace vellicor
