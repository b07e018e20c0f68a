/*
 * Checks the JSON form of a journal catalog entry and the texts of the enumerations around it. A
 * complete entry is the base for the tests, which strip its optional fields, remove required keys
 * or reorder its categories. Reading has to restore an equal entry or give no value at all.
 */
#include "Domain/JournalCatalogEntry.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Returns a new entry on each call, so a test can change its copy and still compare it with an
// untouched one.
JournalCatalogEntry entry() {
    JournalCatalogEntry value;
    value.id = "ssci:1234-5678";
    value.index = JournalIndex::ssci;
    value.title = "Learning & Instruction";
    value.issn = "1234-5678";
    value.eissn = "8765-4321";
    value.publisherName = "Elsevier";
    value.languages = "English";
    value.categories = {"Education & Educational Research", "Psychology, Educational"};
    value.primaryIdentifier = "1234-5678";
    value.primaryIdentifierKind = JournalIdentifierKind::issn;
    return value;
}

TEST(JournalCatalogEntryTest, JsonRoundTripLeavesAbsentOptionalsOut) {
    // The bare entry has no print ISSN, so its primary identifier and the identifier's kind are
    // switched to the electronic one to keep the entry consistent.
    auto bare = entry();
    bare.id = "esci:8765-4321";
    bare.index = JournalIndex::esci;
    bare.issn.reset();
    bare.eissn.reset();
    bare.publisherName.reset();
    bare.languages.reset();
    bare.categories.clear();
    bare.primaryIdentifier = "8765-4321";
    bare.primaryIdentifierKind = JournalIdentifierKind::eissn;
    for (const auto& value : {entry(), bare}) {
        const auto text = encodeJSON(value);
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeJSON<JournalCatalogEntry>(text), value);
    }
    // Absent optionals leave no key, but an empty category list is still written as [], because
    // categories is a required key when reading.
    EXPECT_EQ(encodeJSON(bare), R"({"categories":[],"id":"esci:8765-4321","index":"esci",)"
                                R"("primaryIdentifier":"8765-4321","primaryIdentifierKind":"eissn",)"
                                R"("title":"Learning & Instruction"})");
}

TEST(JournalCatalogEntryTest, RequiredKeysAndEnumerationTexts) {
    const auto json = toJSON(entry());
    for (const auto* key :
         {"id", "index", "title", "categories", "primaryIdentifier", "primaryIdentifierKind"}) {
        SCOPED_TRACE(key);
        // Each key is removed from its own copy, so the others remain present.
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(decodeJSON<JournalCatalogEntry>(missing.dump()));
    }
    auto unknownIndex = json;
    // The stored text is the lower-case "ssci", and the upper-case form is not accepted.
    unknownIndex["index"] = "SSCI";
    EXPECT_FALSE(decodeJSON<JournalCatalogEntry>(unknownIndex.dump()));
    auto withoutPublisher = json;
    withoutPublisher.erase("publisherName");
    // The result is dereferenced at once, so this line relies on an entry without a publisher
    // being readable.
    EXPECT_EQ(decodeJSON<JournalCatalogEntry>(withoutPublisher.dump())->publisherName, std::nullopt);
}

TEST(JournalCatalogEntryTest, CategoryOrderMatters) {
    auto reordered = entry();
    // Categories compare as an ordered list, not as a set.
    std::swap(reordered.categories[0], reordered.categories[1]);
    EXPECT_NE(reordered, entry());
}

TEST(JournalCatalogEntryTest, FilterIndexTexts) {
    EXPECT_EQ(enumFromText<JournalCatalogFilterIndex>("all"), JournalCatalogFilterIndex::all);
    EXPECT_EQ(enumFromText<JournalCatalogFilterIndex>("ALL"), std::nullopt);
    EXPECT_EQ(enumAllCases<JournalCatalogFilterIndex>().size(), 5u);
    // The first position belongs to the choice that stands for all indices; the order of the
    // enumeration is part of what is tested.
    EXPECT_EQ(enumAllCases<JournalCatalogFilterIndex>().front(), JournalCatalogFilterIndex::all);
}

} // namespace
} // namespace vellicor
