/*
 * Checks how a paper is matched to an article already in a Zotero library and how a new one is
 * created there. A test loads FakeZoteroWebAPI with search results, keys or replies, calls
 * ZoteroWebItems through the fake's client, and then looks at the result or the recorded requests.
 * Lookup searches by title and compares the returned candidates by DOI, by address and by title,
 * in that order; several hits at one stage are an error, not a choice. The normal forms of DOI,
 * address and title are tested on their own at the end, without the fake.
 */
#include "Zotero/ZoteroWebItems.h"

#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "FakeZoteroWebAPI.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::FakeZoteroWebAPI;

// The id has to agree with the "users/475425" path under which the tests load search results.
// Having no collection key means the library root; tests that need another target change a copy.
const ZoteroLibraryTarget personalLibrary{
    ZoteroLibraryType::user, 475425, "个人文库", true, true, std::nullopt, "", 0};

// Key and version appear both outside and inside data, as in the API's envelope. A field passed as
// nullopt is left out of data, which lets a case offer a candidate with no title at all, such as
// AAAA0014.
Json itemJSON(const std::string& key, const std::string& type, std::optional<std::string> title,
              std::optional<std::string> doi = std::nullopt, std::optional<std::string> url = std::nullopt) {
    Json data = {{"key", key}, {"version", 3}, {"itemType", type}};
    if (title) {
        data["title"] = *title;
    }
    if (doi) {
        data["DOI"] = *doi;
    }
    if (url) {
        data["url"] = *url;
    }
    return {{"key", key}, {"version", 3}, {"data", data}};
}

// The defaults describe a paper known by its title only: the DOI is absent, while address and
// OpenAlex identifier are empty strings, which the title cases expect to be passed over.
PaperRecord searchedPaper(std::string title, std::optional<std::string> doi = std::nullopt,
                          std::string url = "", std::string openAlexID = "") {
    PaperRecord paper;
    paper.citation.title = std::move(title);
    paper.citation.doi = std::move(doi);
    paper.citation.url = std::move(url);
    paper.openAlexID = std::move(openAlexID);
    return paper;
}

// The count is part of the message, so a case states how many candidates tied and not just that
// the lookup failed.
std::string ambiguity(const char* reason, int count) {
    return std::string("无法唯一定位已同步的 Zotero 条目：") + reason + " 匹配到 " + std::to_string(count) +
           " 个候选。";
}

class ZoteroWebItemsTest : public ::testing::Test {
protected:
    // Gives a new object for each call; what lasts between calls, such as loaded results and
    // recorded requests, is held by m_fake.
    ZoteroWebItems items() const { return ZoteroWebItems(m_fake.client()); }

    FakeZoteroWebAPI m_fake;
};

TEST_F(ZoteroWebItemsTest, ExistingItemIsFoundByDOIThenAddressThenTitle) {
    const std::vector<Json> recorded = Json::parse(test::readFixture("zotero/items.json"));
    const auto article = [](const std::string& key, std::optional<std::string> title,
                            std::optional<std::string> doi = std::nullopt,
                            std::optional<std::string> url = std::nullopt) {
        return itemJSON(key, "journalArticle", std::move(title), std::move(doi), std::move(url));
    };
    const struct {
        const char* name;
        PaperRecord paper;
        std::vector<Json> results;
        // No key and an empty failure mean that nothing matches. A filled failure means that the
        // lookup must throw, and key then stays nullopt.
        std::optional<std::string> key; // expected key, or
        std::string failure;            // expected message
    } cases[] = {
        {"recorded library: DOI in the resolver form with capitals",
         searchedPaper("Sherlock Holmes in Babylon", "https://doi.org/10.2307/2321200"), recorded, "PQKBRC33",
         ""},
        {"bare lower-case DOI against an upper-case suffix",
         searchedPaper("X", "HTTPS://DOI.ORG/10.1000/ABC.Def"),
         {article("AAAA0001", "Y", "10.1000/abc.def")},
         "AAAA0001",
         ""},
        {"DOI behind doi: and spaces",
         searchedPaper("X", " 10.1000/xyz "),
         {article("AAAA0002", "Y", " doi:10.1000/XYZ\n")},
         "AAAA0002",
         ""},
        {"another resolver host keeps its prefix and falls through to the title",
         searchedPaper("Same Title", "https://dx.doi.org/10.1000/abc"),
         {article("AAAA0003", "Other", "10.1000/abc"), article("AAAA0004", "same  title")},
         "AAAA0004",
         ""},
        {"two items with the DOI are ambiguous even when one title matches",
         searchedPaper("Cities", "10.1000/dup"),
         {article("AAAA0005", "Cities", "10.1000/DUP"),
          article("AAAA0006", "Other", "https://doi.org/10.1000/dup")},
         std::nullopt,
         ambiguity("DOI", 2)},
        {"an unknown DOI falls through to the address, case and trailing slash ignored",
         searchedPaper("X", "10.1000/none", "https://Example.org/Article/1"),
         {article("AAAA0007", "X", "10.1000/other", "https://example.org/article/1//")},
         "AAAA0007",
         ""},
        {"the OpenAlex identifier matches at the address stage",
         searchedPaper("X", std::nullopt, "https://example.org/a", "https://openalex.org/W2741809807"),
         {article("AAAA0008", "X", std::nullopt, "https://openalex.org/W2741809807"),
          article("AAAA0009", "X")},
         "AAAA0008",
         ""},
        {"two items at the address are ambiguous",
         searchedPaper("X", std::nullopt, "https://example.org/a"),
         {article("AAAA0010", "X", std::nullopt, "https://example.org/a"),
          article("AAAA0011", "X", std::nullopt, "HTTPS://EXAMPLE.ORG/A/")},
         std::nullopt,
         ambiguity("URL", 2)},
        {"titles differing in case, line breaks and spaces match",
         searchedPaper("Urban  Heat\nIslands in ASIA"),
         {article("AAAA0012", "urban heat islands in asia")},
         "AAAA0012",
         ""},
        {"titles differing in punctuation do not",
         searchedPaper("Urban heat islands: Asia"),
         {article("AAAA0013", "Urban heat islands, Asia"), article("AAAA0014", std::nullopt)},
         std::nullopt,
         ""},
        {"two titles are ambiguous",
         searchedPaper("Urban heat"),
         {article("AAAA0015", "Urban heat"), article("AAAA0016", "URBAN HEAT")},
         std::nullopt,
         ambiguity("标题", 2)},
        {"other item types are never candidates",
         searchedPaper("Urban heat", "10.1000/sec"),
         {itemJSON("AAAA0017", "bookSection", "Urban heat", "10.1000/sec"),
          itemJSON("AAAA0018", "book", "Urban heat")},
         std::nullopt,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.setSearchResults("users/475425", c.results);
        try {
            EXPECT_EQ(
                items().findExistingJournalArticleKey(c.paper, personalLibrary, FakeZoteroWebAPI::apiKey),
                c.key);
            // A lookup that should throw but quietly returns nullopt would pass the comparison
            // above, because key is nullopt in those cases too; this check catches it.
            EXPECT_TRUE(c.failure.empty());
        } catch (const AppError& error) {
            // An unexpected error ends here as well: the expected text is then empty, so the
            // comparison fails and reports it.
            EXPECT_EQ(error, AppError::zotero(c.failure));
        }
    }
}

TEST_F(ZoteroWebItemsTest, SearchAsksForTwentyFiveJournalArticlesOfTheWholeLibrary) {
    std::vector<Json> results;
    // Keys run from BBBB0010 to BBBB0039, so index 25 has the key BBBB0035, which the replacement
    // below keeps.
    for (int i = 0; i < 30; ++i) {
        results.push_back(itemJSON("BBBB00" + std::to_string(10 + i), "journalArticle", "Other"));
    }
    // Only the 26th would match.
    results[25] = itemJSON("BBBB0035", "journalArticle", "Heat & cities: a=b+c", "10.1000/late");
    auto inCollection = personalLibrary;
    // The target names a collection, yet the expected address covers the items of the library as a
    // whole, so an article filed elsewhere in it can still be found.
    inCollection.collectionKey = "COLL0001";
    const auto paper = searchedPaper("  Heat & cities: a=b+c \n", "10.1000/late");

    // In the first round the fake applies the limit. In the second it sends 30 items regardless,
    // so the client itself has to drop what comes after the first 25.
    for (const bool honourLimit : {true, false}) {
        SCOPED_TRACE(honourLimit ? "server sends 25" : "server sends all 30");
        m_fake.setSearchResults("users/475425", results, honourLimit);
        EXPECT_EQ(items().findExistingJournalArticleKey(paper, inCollection, FakeZoteroWebAPI::apiKey),
                  std::nullopt);
    }
    const auto requests = m_fake.apiRequests();
    // Stops the test if a request is missing, since the next lines index into the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // The title is trimmed and then percent-encoded. Left as they are, "&" would end the q
    // parameter and "+" could be read as a space.
    EXPECT_EQ(requests[0].target, "/users/475425/items?v=3&format=json&itemType=journalArticle"
                                  "&q=Heat%20%26%20cities%3A%20a%3Db%2Bc&limit=25");

    // A blank title asks nothing.
    EXPECT_EQ(items().findExistingJournalArticleKey(searchedPaper(" \n\t", "10.1000/late"), personalLibrary,
                                                    FakeZoteroWebAPI::apiKey),
              std::nullopt);
    // Still two: the title is the search text, so a blank one ends the lookup before any request,
    // even though the paper has a DOI.
    EXPECT_EQ(m_fake.apiRequests().size(), 2u);
}

TEST_F(ZoteroWebItemsTest, CreatedItemIsTheMappedPaperInTheTargetCollection) {
    auto paper = searchedPaper("城市热岛 / Urban heat", "10.1000/new", "https://example.org/new");
    paper.issn = "1234-5678";
    paper.citation.authors = "Ada Lovelace, Grace Hopper";
    auto target = personalLibrary;
    // Type and id together choose the path: /groups/169947 in place of /users/475425.
    target.type = ZoteroLibraryType::group;
    target.libraryID = 169947;
    target.collectionKey = "COLL0001";
    // Has to come before the call: the fake hands out this key in its reply, and the method must
    // return it.
    m_fake.setNextKeys({"ITEM0001"});

    EXPECT_EQ(items().createJournalArticle(paper, target, FakeZoteroWebAPI::apiKey), "ITEM0001");

    const auto requests = m_fake.apiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/groups/169947/items");
    EXPECT_EQ(test::recordedHeader(requests[0], "Content-Type"), "application/json");
    // The whole token is compared, so the client built by the fake has to yield the same one on
    // each run.
    EXPECT_EQ(test::recordedHeader(requests[0], "Zotero-Write-Token"), "00000000000040008000000000000001");
    const auto body = Json::parse(requests[0].body);
    // The write request takes a list, so a single item is sent as an array of one. Its position,
    // 0, is what the replies in the next test refer to.
    ASSERT_TRUE(body.is_array());
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]["itemType"], "journalArticle");
    EXPECT_EQ(body[0]["title"], "城市热岛 / Urban heat");
    EXPECT_EQ(body[0]["DOI"], "10.1000/new");
    EXPECT_EQ(body[0]["collections"], Json::array({"COLL0001"}));
    EXPECT_EQ(body[0]["creators"].size(), 2u);
    EXPECT_EQ(m_fake.itemData("ITEM0001"), body[0]);

    // No collection: the library root.
    target.collectionKey.reset();
    (void)items().createJournalArticle(paper, target, FakeZoteroWebAPI::apiKey);
    // The root is expressed as an empty list, not as a missing key. back() picks the second
    // creation, because the fake also keeps the first request.
    EXPECT_EQ(Json::parse(m_fake.apiRequests().back().body)[0]["collections"], Json::array());
}

// The outcome is read from the entry for index "0", the only item sent. A success under "1" says
// nothing about it and leads to the fallback text, as does an empty body. "[]" is valid JSON but
// not an object, so it is reported as unreadable, while status 413 gives an error that includes
// the code.
TEST_F(ZoteroWebItemsTest, RefusedCreationGivesTheServiceMessageOrTheFallback) {
    const struct {
        const char* name;
        FakeZoteroWebAPI::Reply reply;
        std::string expected;
    } cases[] = {
        {"failure of object 0",
         {200,
          R"({"success":{},"unchanged":{},"failed":{"0":{"key":"","code":400,"message":"Invalid DOI"}}})"},
         "Invalid DOI"},
        {"no result for object 0", {200, R"({"success":{"1":"ABCD2345"}})"}, "创建 Zotero 条目失败。"},
        {"an empty reply", {200, ""}, "创建 Zotero 条目失败。"},
        {"a list instead of the write reply",
         {200, "[]"},
         "解析 Zotero Web API 响应失败：未能读取数据，因为它的格式不正确。"},
        {"a refused status",
         {413, R"({"message":"Request too large"})"},
         "Zotero Web API 请求失败（413）：Request too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.setCreateReply(c.reply);
        try {
            (void)items().createJournalArticle(searchedPaper("T"), personalLibrary, FakeZoteroWebAPI::apiKey);
            // Reached only if the call returned; without it, a creation that did not throw would
            // pass unnoticed.
            ADD_FAILURE() << "created";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::zotero(c.expected));
        }
    }
}

TEST(ZoteroItemNormalFormsTest, DOIAddressAndTitleForms) {
    const struct {
        std::optional<std::string> input;
        std::optional<std::string> doi;
        std::optional<std::string> url;
        // Not optional, unlike the two fields above: a missing title and a blank one both give an
        // empty string.
        std::string title;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {" \n", std::nullopt, std::nullopt, ""},
        {"https://doi.org/10.1/AB", "10.1/ab", "https://doi.org/10.1/ab", "https://doi.org/10.1/ab"},
        {"HTTP://DOI.ORG/10.1/x", "10.1/x", "http://doi.org/10.1/x", "http://doi.org/10.1/x"},
        {"doi:", std::nullopt, "doi:", "doi:"},
        {"https://doi.org/", std::nullopt, "https://doi.org", "https://doi.org/"},
        {"///", "///", std::nullopt, "///"},
        {" Ärger  im\tÜBERBLICK ", "ärger  im\tüberblick", "ärger  im\tüberblick", "ärger im überblick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.value_or("(none)"));
        EXPECT_EQ(ZoteroWebItems::normalizedDOI(c.input), c.doi);
        EXPECT_EQ(ZoteroWebItems::normalizedURL(c.input), c.url);
        EXPECT_EQ(ZoteroWebItems::normalizedTitle(c.input), c.title);
    }
}

} // namespace
} // namespace vellicor
