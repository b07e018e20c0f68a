/*
 * Checks that a topic catalog entry survives JSON and that incomplete or wrongly typed input is
 * refused. One filled entry serves as the base, and the cases change copies of it. Decoding
 * failures show up as an empty optional, not as an exception.
 */
#include "Domain/TopicCatalogEntry.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TopicCatalogEntry topicEntry() {
    return {"T10",
            "D3",
            "Social Sciences",
            "F33",
            "Social Sciences",
            "S3304",
            "Education",
            "T10",
            "Learning analytics",
            "Data-driven study of learning",
            {"learning analytics", "MOOC"},
            12345,
            67890};
}

TEST(TopicCatalogEntryTest, JsonRoundTripAndRequiredKeys) {
    auto withoutDescription = topicEntry();
    withoutDescription.topicDescription.reset();
    // An empty keyword list still has to be written out, since the key is required when reading.
    withoutDescription.keywords.clear();
    for (const auto& value : {topicEntry(), withoutDescription}) {
        const auto text = encodeJSON(value);
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeJSON<TopicCatalogEntry>(text), value);
    }
    // An unset description leaves its key out instead of writing null.
    EXPECT_EQ(encodeJSON(withoutDescription).find("topicDescription"), std::string::npos);

    const auto json = toJSON(topicEntry());
    for (const auto* key :
         {"id", "domainID", "domainName", "fieldID", "fieldName", "subfieldID", "subfieldName", "topicID",
          "topicName", "keywords", "worksCount", "citedByCount"}) {
        SCOPED_TRACE(key);
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(decodeJSON<TopicCatalogEntry>(missing.dump()));
    }
    // A number given as text is not converted, even when its digits are valid.
    auto textCount = json;
    textCount["worksCount"] = "12345";
    EXPECT_FALSE(decodeJSON<TopicCatalogEntry>(textCount.dump()));
    // The description is the one field that may be absent, and it then reads as nullopt.
    auto noDescription = json;
    noDescription.erase("topicDescription");
    EXPECT_EQ(decodeJSON<TopicCatalogEntry>(noDescription.dump())->topicDescription, std::nullopt);
}

} // namespace
} // namespace vellicor
