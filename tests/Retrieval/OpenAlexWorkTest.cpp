/*
 * Decodes OpenAlex JSON into typed values and checks the result, first with hand-written snippets
 * and then with recorded answers read from fixtures. A single work goes through decodeJSONStrict,
 * a page with a "results" list through OpenAlexResponse::decode, and the open-access locations of
 * one work through OpenAlexOALookup::decode. Biblio values are read leniently, so an unusable one
 * becomes nullopt, while a wrong type in the other keys tried here ends the whole decode with
 * JSONDecodeError. The tests share no state and can run in any order.
 */
#include "Retrieval/OpenAlexWork.h"
#include "Retrieval/OpenAlexOALookup.h"
#include "Retrieval/OpenAlexResponse.h"

#include "Platform/Json.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellicor {
namespace {

using test::readFixture;

OpenAlexWork decodeWork(const std::string& text) {
    return decodeJSONStrict<OpenAlexWork>(text);
}

// Only "volume" varies here. A shape that cannot serve as text must cost the reader that one field
// and not the work around it.
TEST(OpenAlexWorkTest, BiblioFieldsDecodeLeniently) {
    struct Case {
        const char* name;
        const char* json; // the value of "volume"; nullptr leaves the key out
        std::optional<std::string> expected;
    };
    // Numbers become text by value: 12.0 is whole and loses its fraction to give "12", while 12.5
    // keeps it. 1e20 is whole too but lies beyond 64-bit integers, so it stays in exponent form as
    // "1e+20". 18446744073709551615 is 2^64 - 1, too large for int64, yet every digit must
    // survive.
    const Case cases[] = {
        {"text with spaces around", "\" 12 \"", "12"},
        {"empty text", "\"\"", std::nullopt},
        {"blank text", "\" \\n \"", std::nullopt},
        {"whole number", "123", "123"},
        {"negative whole number", "-7", "-7"},
        {"whole real", "12.0", "12"},
        {"fraction", "12.5", "12.5"},
        {"whole real beyond 64 bits", "1e20", "1e+20"},
        {"unsigned beyond int64", "18446744073709551615", "18446744073709551615"},
        {"boolean", "true", std::nullopt},
        {"null", "null", std::nullopt},
        {"object", "{\"a\":1}", std::nullopt},
        {"list", "[\"12\"]", std::nullopt},
        {"missing key", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer yields "{}", which leaves the key out, whereas the text "null" yields
        // {"volume":null}. Both keep the biblio object itself, so the assertion on work.biblio
        // holds in each case.
        const std::string biblio = c.json ? std::string("{\"volume\":") + c.json + "}" : std::string("{}");
        const auto work = decodeWork(R"({"id":"W1","authorships":[],"biblio":)" + biblio + "}");
        ASSERT_TRUE(work.biblio);
        EXPECT_EQ(work.biblio->volume, c.expected);
    }
}

// A work needs "id" and a list in "authorships". These rules are tested through a whole page,
// because one work that breaks them rejects its neighbours as well.
TEST(OpenAlexWorkTest, RequiredAndMistypedKeysFailTheWholeAnswer) {
    struct Case {
        const char* name;
        const char* body;
        bool decodes;
    };
    // The invalid UTF-8 case is an ordinary literal because a raw string would keep \xFF as four
    // plain characters. As an escape it becomes the single byte 0xFF, which cannot occur in UTF-8.
    const Case cases[] = {
        {"minimal work", R"({"results":[{"id":"W1","authorships":[]}]})", true},
        {"no authorships", R"({"results":[{"id":"W1"}]})", false},
        {"null authorships", R"({"results":[{"id":"W1","authorships":null}]})", false},
        {"no id", R"({"results":[{"authorships":[]}]})", false},
        {"publication year as text",
         R"({"results":[{"id":"W1","authorships":[],"publication_year":"2024"}]})", false},
        {"volume as number", R"({"results":[{"id":"W1","authorships":[],"biblio":{"volume":7}}]})", true},
        {"one bad work fails its page",
         R"({"results":[{"id":"W1","authorships":[]},{"id":"W2","authorships":[],"cited_by_count":"many"}]})",
         false},
        {"issn not a list",
         R"({"results":[{"id":"W1","authorships":[],"primary_location":{"source":{"issn":"x"}}}]})", false},
        {"extra keys",
         R"({"meta":{"count":1},"results":[{"id":"W1","authorships":[],"mesh":[],"x":{}}],"y":2})", true},
        {"no results", R"({"meta":{}})", false},
        {"not JSON", "<html></html>", false},
        {"invalid UTF-8", "{\"results\":[{\"id\":\"W\xFF\",\"authorships\":[]}]}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decodes) {
            // Only the absence of an exception is checked here; the decoded values are compared in
            // the tests below.
            EXPECT_NO_THROW(OpenAlexResponse::decode(c.body));
        } else {
            EXPECT_THROW(OpenAlexResponse::decode(c.body), JSONDecodeError);
        }
    }
}

TEST(OpenAlexWorkTest, DecodesEveryFieldOfAWork) {
    // The input mixes the accepted shapes on purpose: "first_page" is a number among texts,
    // "issue" is null, and the three authorships have an author, a null author and no author key.
    const auto work = decodeWork(R"({
        "id": "https://openalex.org/W9", "title": "T", "doi": "https://doi.org/10.1/x",
        "publication_date": "2024-05-01", "publication_year": 2024, "cited_by_count": 3,
        "abstract_inverted_index": {"Hello": [0], "world": [1, 2]},
        "biblio": {"volume": "8", "issue": null, "first_page": 467, "last_page": "470"},
        "primary_location": {"landing_page_url": "https://x.org/a",
                             "source": {"display_name": "J", "issn_l": "1234-5678", "issn": ["1234-5678", "8765-4321"]}},
        "authorships": [{"author": {"display_name": "A"}}, {"author": null}, {}]
    })");
    EXPECT_EQ(work.id, "https://openalex.org/W9");
    EXPECT_EQ(work.title, "T");
    EXPECT_EQ(work.doi, "https://doi.org/10.1/x");
    EXPECT_EQ(work.publicationDate, "2024-05-01");
    EXPECT_EQ(work.publicationYear, 2024);
    EXPECT_EQ(work.citedByCount, 3);
    // The index maps each word to its positions in the abstract, so this one stands for "Hello
    // world world": position 0, then 1 and 2.
    EXPECT_EQ(work.abstractInvertedIndex, (OpenAlexWork::InvertedIndex{{"Hello", {0}}, {"world", {1, 2}}}));
    // The number 467 arrives as the text "467", just as if it had been quoted, and the null issue
    // becomes nullopt.
    EXPECT_EQ(work.biblio, (OpenAlexBiblio{"8", std::nullopt, "467", "470"}));
    ASSERT_TRUE(work.primaryLocation);
    EXPECT_EQ(work.primaryLocation->landingPageURL, "https://x.org/a");
    EXPECT_EQ(work.primaryLocation->source,
              (OpenAlexWork::Source{"J", "1234-5678", std::vector<std::string>{"1234-5678", "8765-4321"}}));
    // An authorship without a usable author keeps its place in the list, so the count stays 3. The
    // assertion also guards the indexing that follows.
    ASSERT_EQ(work.authorships.size(), 3u);
    EXPECT_EQ(work.authorships[0].author, OpenAlexWork::Author{"A"});
    EXPECT_EQ(work.authorships[1].author, std::nullopt);

    // A null index counts as no index, and not as an empty map or a mistyped key.
    const auto withoutIndex = decodeWork(R"({"id":"W1","authorships":[],"abstract_inverted_index":null})");
    EXPECT_EQ(withoutIndex.abstractInvertedIndex, std::nullopt);
}

TEST(OpenAlexWorkTest, LookupLocationsDecode) {
    // "extra" is ignored, and a null value and a missing key both end as nullopt:
    // "landing_page_url" is null in the best location and absent from the first list entry.
    const auto lookup = OpenAlexOALookup::decode(R"({
        "doi": "https://doi.org/10.1/x", "extra": true,
        "best_oa_location": {"is_oa": true, "pdf_url": "https://a.org/a.pdf", "landing_page_url": null},
        "locations": [{"is_oa": null, "pdf_url": "https://b.org/b.pdf"}, {}]
    })");
    EXPECT_EQ(lookup.doi, "https://doi.org/10.1/x");
    EXPECT_EQ(lookup.bestOALocation, (OpenAlexOALocation{true, "https://a.org/a.pdf", std::nullopt}));
    EXPECT_EQ(lookup.locations,
              (std::vector<OpenAlexOALocation>{{std::nullopt, "https://b.org/b.pdf", std::nullopt}, {}}));
    // Unlike a work, a lookup has no required key, so an empty object decodes to the default
    // value.
    EXPECT_EQ(OpenAlexOALookup::decode("{}"), OpenAlexOALookup{});
    // Optional does not mean lenient: a key that is present with the wrong type fails the whole
    // lookup, also when it sits inside a nested location.
    EXPECT_THROW(OpenAlexOALookup::decode(R"({"best_oa_location":{"is_oa":"yes"}})"), JSONDecodeError);
    EXPECT_THROW(OpenAlexOALookup::decode(R"({"locations":{}})"), JSONDecodeError);
}

TEST(OpenAlexWorkTest, EveryRecordedWorksPageDecodes) {
    struct Case {
        const char* fixture;
        std::size_t workCount;
    };
    const Case cases[] = {
        {"openalex/works_list_per_page_200_count_49.json", 49},
        {"openalex/works_list_title_search_2_results.json", 2},
        {"openalex/works_list_title_search_1_result_a.json", 1},
        {"openalex/works_list_title_search_1_result_b.json", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const auto response = OpenAlexResponse::decode(readFixture(c.fixture));
        EXPECT_EQ(response.results.size(), c.workCount);
    }

    // The page needs a name of its own because "first" refers into its results and would dangle if
    // the response were a temporary.
    const auto page = OpenAlexResponse::decode(readFixture("openalex/works_list_per_page_200_count_49.json"));
    const OpenAlexWork& first = page.results.front();
    EXPECT_EQ(first.id, "https://openalex.org/W2068311567");
    EXPECT_EQ(first.publicationDate, "2014-12-01");
    EXPECT_EQ(first.citedByCount, 8);
    EXPECT_EQ(first.biblio, (OpenAlexBiblio{"8", "3", "467", "467"}));
    // Both levels are optional, and the next check dereferences both, so the test stops here if
    // either is empty.
    ASSERT_TRUE(first.primaryLocation && first.primaryLocation->source);
    EXPECT_EQ(first.primaryLocation->source->issnL, "1827-1987");
    EXPECT_EQ(first.authorships.size(), 3u);
    // Works without an abstract index are normal in recorded data: 46 of the 49 have one, which
    // leaves three without.
    std::size_t withIndex = 0;
    for (const auto& work : page.results) {
        withIndex += work.abstractInvertedIndex ? 1 : 0;
    }
    EXPECT_EQ(withIndex, 46u);
}

// One body feeds both decoders. Each takes the keys it knows and must tolerate those that only the
// other one reads.
TEST(OpenAlexWorkTest, EveryRecordedSingleWorkDecodesAsWorkAndAsLookup) {
    struct Case {
        const char* fixture;
        const char* doi;
        std::size_t locationCount;
        bool hasBestLocation;
    };
    const Case cases[] = {
        {"openalex/work_by_doi_2025_gold.json", "https://doi.org/10.1016/j.xgen.2025.100814", 2, true},
        {"openalex/work_by_doi_closed.json", "https://doi.org/10.1023/a:1007154515475", 2, false},
        {"openalex/work_by_doi_pnas_bronze.json", "https://doi.org/10.1073/pnas.1414271111", 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string body = readFixture(c.fixture);
        const auto work = decodeJSONStrict<OpenAlexWork>(body);
        EXPECT_EQ(work.doi, c.doi);
        const auto lookup = OpenAlexOALookup::decode(body);
        EXPECT_EQ(lookup.doi, c.doi);
        // A missing list counts as 0 locations, so it shows up as a wrong count instead of an
        // access to an empty optional.
        EXPECT_EQ(lookup.locations.value_or(std::vector<OpenAlexOALocation>{}).size(), c.locationCount);
        // Having locations does not imply having a best one: the closed work lists two but names
        // none as best.
        EXPECT_EQ(lookup.bestOALocation.has_value(), c.hasBestLocation);
    }

    // Answers of an older field selection carry only the DOI and "open_access".
    for (const char* fixture : {"openalex/work_by_doi_select_open_access_doi_gold.json",
                                "openalex/work_by_doi_select_open_access_doi_closed.json"}) {
        SCOPED_TRACE(fixture);
        const auto lookup = OpenAlexOALookup::decode(readFixture(fixture));
        EXPECT_TRUE(lookup.doi);
        // Keys that were not delivered must stay nullopt. An empty list would claim that the work
        // has no locations, which this answer does not say.
        EXPECT_FALSE(lookup.bestOALocation);
        EXPECT_FALSE(lookup.locations);
    }
}

// The lookup accepts "{}", so it matters that an error page throws: otherwise a failed request
// could pass for a work without open-access locations.
TEST(OpenAlexWorkTest, RecordedHTMLNotFoundPageIsNotAnAnswer) {
    const std::string html = readFixture("openalex/error_404_unknown_doi.html");
    EXPECT_THROW(OpenAlexResponse::decode(html), JSONDecodeError);
    EXPECT_THROW(OpenAlexOALookup::decode(html), JSONDecodeError);
}

} // namespace
} // namespace vellicor
