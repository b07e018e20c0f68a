/*
 * Pins the paper table's columns: their stored texts, their shown titles, the two fixed lists and
 * the clean-up of a chosen list. The enumeration has two columns, title and openAlexID, that are
 * left out of paperBrowserColumnAllCases and dropped by normalizedVisibleColumns. The clean-up
 * puts the remaining columns in the order of that list and falls back to the default list when
 * nothing remains.
 */
#include "Domain/PaperBrowserColumn.h"
#include "Platform/Json.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using enum PaperBrowserColumn;

// The stored text equals the case name except for fullTextStatus, which is stored as
// "full_text_status". Renaming a case must leave these texts alone, or values already stored would
// no longer read.
TEST(PaperBrowserColumnTest, StoredTextsAndTitles) {
    struct Case {
        PaperBrowserColumn column;
        const char* stored;
        const char* title;
    };
    const Case cases[] = {
        {title, "title", "标题"},
        {authors, "authors", "作者"},
        {journal, "journal", "期刊"},
        {issn, "issn", "ISSN"},
        {publicationDate, "publicationDate", "发表日期"},
        {publicationYear, "publicationYear", "年份"},
        {state, "state", "状态"},
        {fullTextStatus, "full_text_status", "全文/PDF"},
        {trackingRecommendation, "trackingRecommendation", "模型推荐语"},
        {firstSeenAt, "firstSeenAt", "入池时间"},
        {pushedAt, "pushedAt", "推送时间"},
        {doi, "doi", "DOI"},
        {openAlexID, "openAlexID", "OpenAlex ID"},
        {lastError, "lastError", "最近错误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(enumText(c.column), c.stored);
        EXPECT_EQ(enumFromText<PaperBrowserColumn>(c.stored), c.column);
        EXPECT_EQ(paperBrowserColumnTitle(c.column), c.title);
        // A column encodes as a bare JSON string, so the title column becomes "title" with its
        // quotes and not an object.
        EXPECT_EQ(encodeJSON(c.column), "\"" + std::string(c.stored) + "\"");
    }
    // The case name is refused where it differs from the stored text, and matching is
    // case-sensitive.
    EXPECT_FALSE(enumFromText<PaperBrowserColumn>("fullTextStatus").has_value());
    EXPECT_FALSE(enumFromText<PaperBrowserColumn>("Title").has_value());
}

TEST(PaperBrowserColumnTest, FixedLists) {
    // Twelve of the fourteen columns, in the order that normalisation follows; title and
    // openAlexID are missing. Moving an entry here would also change the order of normalised
    // lists.
    const std::vector<PaperBrowserColumn> all = {authors,
                                                 journal,
                                                 issn,
                                                 publicationDate,
                                                 publicationYear,
                                                 state,
                                                 fullTextStatus,
                                                 trackingRecommendation,
                                                 firstSeenAt,
                                                 pushedAt,
                                                 doi,
                                                 lastError};
    EXPECT_EQ(paperBrowserColumnAllCases(), all);
    // Unlike the list above, the defaults begin with title. They leave out publicationYear,
    // trackingRecommendation, doi and openAlexID.
    const std::vector<PaperBrowserColumn> defaults = {title,           authors,  journal,        issn,
                                                      publicationDate, state,    fullTextStatus, firstSeenAt,
                                                      pushedAt,        lastError};
    EXPECT_EQ(paperBrowserColumnDefaultVisible(), defaults);
}

TEST(PaperBrowserColumnTest, NormalisingVisibleColumns) {
    struct Case {
        const char* name;
        std::vector<PaperBrowserColumn> input;
        std::vector<PaperBrowserColumn> expected;
    };
    // Fixed columns go first, then repeats, then the rest is sorted into list order. {pushedAt,
    // authors, authors} becomes {authors, pushedAt}. {title, openAlexID} loses both entries and is
    // then treated like an empty choice, so the default list comes back, title included.
    const Case cases[] = {
        {"only fixed columns", {title, openAlexID}, paperBrowserColumnDefaultVisible()},
        {"empty", {}, paperBrowserColumnDefaultVisible()},
        {"reordered and de-duplicated", {pushedAt, authors, authors}, {authors, pushedAt}},
        {"fixed columns dropped", {doi, title, journal}, {journal, doi}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalizedVisibleColumns(c.input), c.expected);
    }
}

} // namespace
} // namespace vellicor
