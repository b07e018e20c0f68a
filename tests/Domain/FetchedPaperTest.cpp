/*
 * Checks how a page range is made from a first and last page, and that papers differ when one
 * field differs.
 */
#include "Domain/FetchedPaper.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

TEST(FetchedPaperTest, MakesPageRanges) {
    using Text = std::optional<std::string>;
    struct Case {
        const char* name;
        Text first;
        Text last;
        Text expected;
    };
    const Case cases[] = {
        {"trimmed pair", " 12 ", "19", "12-19"},
        {"equal pages", "12", "12", "12"},
        {"equal after trimming a line break", "12", "12\n", "12"},
        {"first only", "12", std::nullopt, "12"},
        {"last only", std::nullopt, "19", "19"},
        {"blank first", "   ", "19", "19"},
        {"two empty texts", "", "", std::nullopt},
        {"both absent", std::nullopt, std::nullopt, std::nullopt},
        {"page labels", "e101", "e110", "e101-e110"},
        {"full-width space trimmed", "\u300012", "19\t", "12-19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are trimmed first, including line breaks and the full-width space, and blank
        // ones count as absent. Only then are they compared, so "12" and "12\n" give "12" and not
        // "12-12".
        EXPECT_EQ(FetchedPaper::makePageRange(c.first, c.last), c.expected);
    }
}

TEST(FetchedPaperTest, EqualityTakesEveryField) {
    FetchedPaper a;
    a.openAlexID = "W1";
    a.citation.title = "T";
    FetchedPaper b = a;
    EXPECT_EQ(a, b);
    // One optional field is enough to make the copies unequal.
    b.lastPage = "3";
    EXPECT_NE(a, b);
}

} // namespace
} // namespace vellicor
