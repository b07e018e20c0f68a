/*
 * Runs the Notion client against a fake API and checks both ends of each exchange: what the caller
 * gets back and what was sent. A test usually arranges the fake's answers, calls the client, then
 * compares the returned value or error text with the requests the fake recorded. Small helpers
 * build search pages and data source answers as JSON, so a case can also hold malformed values.
 * The tests follow the client's own path: clean the id and token, search or resolve a data source,
 * create the page, upload the logo, append the blocks in batches, and trash the page if a batch
 * fails.
 */
#include "Reports/NotionClient.h"

#include "Domain/DailyReport.h"
#include "Domain/NotionOutputSettings.h"
#include "Platform/AppError.h"
#include "Platform/HttpError.h"
#include "Platform/Json.h"
#include "Reports/NotionAPIError.h"
#include "Reports/NotionReportBlockBuilder.h"
#include "Support/Fixtures.h"
#include "Support/TemporaryDirectory.h"

#include "FakeNotionAPI.h"
#include "SampleReports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vellicor {
namespace notion_client_test {

using test::FakeNotionAPI;
using Reply = FakeNotionAPI::Reply;

// A data source answer with these properties ({name: type}).
Reply dataSourceWith(const std::string& id,
                     const std::vector<std::pair<std::string, std::string>>& properties) {
    // The schema is keyed by property name, so two properties of the same name would collapse into
    // the later one.
    Json schema = Json::object();
    for (const auto& [name, type] : properties) {
        // The type appears twice, as a value and as the key of an empty settings object: {"类型",
        // "select"} becomes {"id": "x", "name": "类型", "type": "select", "select": {}}.
        schema[name] = {{"id", "x"}, {"name", name}, {"type", type}, {type, Json::object()}};
    }
    return {200, Json{{"object", "data_source"}, {"id", id}, {"properties", schema}}.dump()};
}

// The title goes into both text.content and plain_text, so tests using this helper do not depend
// on which of the two is read.
Json dataSourceResult(const std::string& id, const std::string& title) {
    return {
        {"object", "data_source"},
        {"id", id},
        {"title", Json::array({{{"type", "text"}, {"text", {{"content", title}}}, {"plain_text", title}}})},
        {"url", "https://www.notion.so/" + id}};
}

// hasMore and nextCursor are Json rather than bool and string so that a case can pass a value of
// the wrong type, such as the string "true", or null.
Json searchPage(std::vector<Json> results, const Json& hasMore, const Json& nextCursor) {
    return {{"object", "list"},
            {"results", std::move(results)},
            {"has_more", hasMore},
            {"next_cursor", nextCursor}};
}

// Keeps the order of the targets, so comparing the result with a list checks the sorting as well
// as the titles.
std::vector<std::string> titlesOf(const std::vector<NotionTargetSummary>& targets) {
    std::vector<std::string> titles;
    for (const auto& target : targets) {
        titles.push_back(target.title);
    }
    return titles;
}

// Turns a thrown AppError into its message. An action that throws nothing gives "(no error)",
// which then shows up as a plain mismatch in the caller's EXPECT_EQ; an exception of another type
// is not caught here and fails the test through GoogleTest.
template <typename Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const AppError& error) {
        return error.message();
    }
    return "(no error)";
}

// Sets the target id alone and leaves every other setting at its default. The id is taken as
// typed, so callers can pass it with or without dashes.
NotionOutputSettings settingsFor(std::string id) {
    NotionOutputSettings settings;
    settings.databaseID = std::move(id);
    return settings;
}

// GoogleTest builds a new fixture for each test, so the replies set on m_fake and the requests it
// recorded do not carry over to the next test. Within one test they do add up, which is why some
// tests count requests as a difference or create a fake per case.
class NotionClientTest : public test::SandboxTest {
protected:
    NotionClient clientWithLogo() const {
        return m_fake.client(BrandAssetBundle(ResourceLocator({logoFolder()})));
    }
    // Writes the logo files below the sandbox on each call and returns their folder. A test can
    // therefore call it again after the client has run, to read back the bytes that should have
    // been uploaded.
    std::filesystem::path logoFolder() const { return test::writeNotionLogoFolder(sandbox() / "resources"); }

    FakeNotionAPI m_fake;
};

// Whitespace is trimmed first, then exactly 32 remaining characters are split 8-4-4-4-12. Inputs
// of 31 or 33 characters, dashed ids and whole URLs come back merely trimmed. The row of z's shows
// that hex digits are not required, and the Chinese row that characters are counted rather than
// bytes: its 32 characters take 96 bytes in UTF-8.
TEST(NotionClientIDTest, NormalisesOnlyUndashedIdsOf32Characters) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"0bc7b2c30755470faeff171771710779", "0bc7b2c3-0755-470f-aeff-171771710779"},
        {"  0bc7b2c30755470faeff171771710779\n", "0bc7b2c3-0755-470f-aeff-171771710779"},
        {"0bc7b2c3-0755-470f-aeff-171771710779 ", "0bc7b2c3-0755-470f-aeff-171771710779"},
        {"0bc7b2c30755470faeff17177171077", "0bc7b2c30755470faeff17177171077"},
        {"0bc7b2c30755470faeff1717717107790", "0bc7b2c30755470faeff1717717107790"},
        {" https://www.notion.so/0bc7b2c30755470faeff171771710779 ",
         "https://www.notion.so/0bc7b2c30755470faeff171771710779"},
        {"zzzzzzzzyyyyxxxxwwwwvvvvvvvvvvvv", "zzzzzzzz-yyyy-xxxx-wwww-vvvvvvvvvvvv"},
        {"数据源数据源数据源数据源数据源数据源数据源数据源数据源数据源数据",
         "数据源数据源数据-源数据源-数据源数-据源数据-源数据源数据源数据源数据"},
        {"", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.input);
        EXPECT_EQ(NotionClient::normalizeNotionID(testCase.input), testCase.expected);
    }
}

// The query and the token are passed with surrounding whitespace, and both must arrive trimmed:
// the query in the body, the token in the Authorization header. A newline left in the token would
// otherwise end up inside a header line.
TEST_F(NotionClientTest, SearchSendsTheTokenVersionAndBodyAndListsRecordedDataSourcesByTitle) {
    const auto targets = m_fake.clientWithoutLogo().searchTargets(
        "  Formula DB \n", std::string(" ") + FakeNotionAPI::token + "\n");

    EXPECT_EQ(titlesOf(targets), (std::vector<std::string>{
                                     "All Properties DB", "Contacts DB", "Customer DB for max relation items",
                                     "DB test with 110 pages", "Formula DB", "Item DB for max relation items",
                                     "Task DB", "Wiki DB"}));
    // Looks the target up by title so that all its fields can be compared at once. The subtitle
    // carries the first eight characters of the id: 3839ce7b-60a4-… gives 3839ce7b.
    const auto formula =
        std::find_if(targets.begin(), targets.end(), [](const auto& t) { return t.title == "Formula DB"; });
    ASSERT_NE(formula, targets.end());
    EXPECT_EQ(*formula,
              (NotionTargetSummary{"3839ce7b-60a4-8168-ba4d-000b1ee50a86", NotionTargetKind::dataSource,
                                   "Formula DB", "Data Source · 3839ce7b",
                                   "https://www.notion.so/0000000000004000800000000000000d"}));

    const auto requests = m_fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/search");
    EXPECT_EQ(test::recordedHeader(requests[0], "Authorization"),
              std::string("Bearer ") + FakeNotionAPI::token);
    EXPECT_EQ(test::recordedHeader(requests[0], "Notion-Version"), "2026-03-11");
    EXPECT_EQ(test::recordedHeader(requests[0], "Content-Type"), "application/json");
    // Compares the whole body, so a key added to the search request fails here too, not only a
    // changed value.
    EXPECT_EQ(Json::parse(requests[0].body),
              (Json{{"page_size", 100},
                    {"query", "Formula DB"},
                    {"sort", {{"timestamp", "last_edited_time"}, {"direction", "descending"}}}}));

    m_fake.clientWithoutLogo().searchTargets(" \t ", FakeNotionAPI::token);
    EXPECT_FALSE(Json::parse(m_fake.requests().back().body).contains("query")) << "a blank query is left out";
}

// Follows two pages through collecting and sorting. Page one gives beta and Alpha, and its "page"
// object is dropped. Page two repeats ds-a, which is ignored, then adds ALPHA, Named and the
// untitled source. Sorting ignores case, so Alpha and ALPHA are equal and stay in the order in
// which they arrived.
TEST_F(NotionClientTest, SearchPagesDedupesDropsPagesAndKeepsOrderOfEqualTitles) {
    Json page = {{"object", "page"}, {"id", "page-1"}, {"url", "https://www.notion.so/page-1"}};
    // An empty title list makes the client fall back to "name", which it trims to "Named".
    Json named = {
        {"object", "data_source"}, {"id", "named"}, {"title", Json::array()}, {"name", "  Named  "}};
    // With neither title nor name the placeholder title is used, and with no "url" the
    // "public_url" takes its place. The id has fewer than eight characters, so the subtitle shows
    // all of it.
    Json nameless = {{"object", "data_source"}, {"id", "abcdef"}, {"public_url", "https://public/abcdef"}};
    m_fake.setSearchPages({
        searchPage({dataSourceResult("ds-b", "beta"), page, dataSourceResult("ds-a", "Alpha")}, true,
                   "cursor-1"),
        searchPage(
            {dataSourceResult("ds-a", "Alpha again"), dataSourceResult("ds-c", "ALPHA"), named, nameless},
            true, nullptr),
    });
    const auto targets = m_fake.clientWithoutLogo().searchTargets("", FakeNotionAPI::token);

    EXPECT_EQ(titlesOf(targets),
              (std::vector<std::string>{"Alpha", "ALPHA", "beta", "Named", "未命名 Data Source"}))
        << "the first occurrence of an id stays; equal titles keep the answer's order";
    EXPECT_EQ(targets.back().subtitle, "Data Source · abcdef");
    EXPECT_EQ(targets.back().url, "https://public/abcdef");
    const auto requests = m_fake.requestsTo("POST", "search");
    ASSERT_EQ(requests.size(), 2u) << "a page with has_more but no cursor is the last";
    // The second request repeats the page size and the sort and adds the cursor from page one.
    EXPECT_EQ(Json::parse(requests[1].body),
              (Json{{"page_size", 100},
                    {"start_cursor", "cursor-1"},
                    {"sort", {{"timestamp", "last_edited_time"}, {"direction", "descending"}}}}));
}

// Paging goes on only while has_more is the boolean true, the cursor is new and not too much has
// been collected. The limit is looked at between pages and the last page is kept whole: 100 + 99 =
// 199 still asks for more, the next 100 make 299, and the fourth page is never requested.
TEST_F(NotionClientTest, SearchStopsAtTheCollectionCapAndAtAnswersWithoutMore) {
    // Numbers the ids from first on, so pages with separate ranges share no id and removing
    // duplicates cannot lower the expected totals.
    const auto pageOf = [](int first, int count, const Json& hasMore, const Json& cursor) {
        std::vector<Json> results;
        for (int i = first; i < first + count; ++i) {
            results.push_back(dataSourceResult("ds-" + std::to_string(i), "Source " + std::to_string(i)));
        }
        return searchPage(std::move(results), hasMore, cursor);
    };
    // In the repeated cursor case the second page is fetched with cursor-1 and names cursor-1
    // again. Asking once more would fetch the same page for ever, so paging ends after two
    // requests with both targets kept.
    const struct {
        const char* name;
        std::vector<Json> pages;
        std::size_t requests;
        std::size_t targets;
    } cases[] = {
        {"199 collected ask for another page; 299 stop",
         {pageOf(0, 100, true, "cursor-1"), pageOf(100, 99, true, "cursor-2"),
          pageOf(199, 100, true, "cursor-3"), pageOf(299, 1, false, nullptr)},
         3,
         299},
        {"has_more that is not a boolean ends paging",
         {pageOf(0, 3, "true", "cursor-1"), pageOf(3, 1, false, nullptr)},
         1,
         3},
        {"has_more missing ends paging",
         {searchPage({}, nullptr, "cursor-1"), pageOf(0, 1, false, nullptr)},
         1,
         0},
        {"a repeated cursor ends paging",
         {pageOf(0, 1, true, "cursor-1"), pageOf(1, 1, true, "cursor-1")},
         2,
         2},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fake per case lets the request count start at zero.
        FakeNotionAPI fake;
        fake.setSearchPages(testCase.pages);
        EXPECT_EQ(fake.clientWithoutLogo().searchTargets("", FakeNotionAPI::token).size(), testCase.targets);
        EXPECT_EQ(fake.requestsTo("POST", "search").size(), testCase.requests);
    }
}

// The first page succeeds and names cursor-9, for which the fake has no page, so the second
// request is answered with a 400. The target already collected must not be returned as if the list
// were complete.
TEST_F(NotionClientTest, SearchFailsWholeWhenAnyPageFails) {
    m_fake.setSearchPages({searchPage({dataSourceResult("ds-1", "One")}, true, "cursor-9")});
    EXPECT_EQ(messageOf([&] { m_fake.clientWithoutLogo().searchTargets("", FakeNotionAPI::token); }),
              "Notion 请求失败（400）：start_cursor is invalid.");
}

// The text after the status comes from a JSON "message" string if there is one, otherwise from the
// body itself, and from the fixed 未知错误 if the body is not valid UTF-8. An empty body leaves
// nothing after the colon. The code is set only from a JSON string, so the number 7 gives no code.
TEST_F(NotionClientTest, RefusedStatusesCarryNotionsMessageTheBodyOrAFallback) {
    // Well over the length limit: the expected text keeps 999 characters and adds an ellipsis,
    // 1000 in all.
    const std::string longBody(3000, 'x');
    const struct {
        const char* name;
        Reply reply;
        std::string message;
        std::optional<std::string> code;
    } cases[] = {
        {"recorded 401",
         {401, test::readFixture("notion/error_401_unauthorized.json")},
         "Notion 请求失败（401）：API token is invalid.",
         "unauthorized"},
        {"recorded 400",
         {400, test::readFixture("notion/error_400_validation_error.json")},
         "Notion 请求失败（400）：path failed validation: path.page_id should be a valid uuid, instead was "
         "`\"12345678-1234-1234-1234-123456789abc\"`.",
         "validation_error"},
        {"plain text body",
         {502, "Bad gateway from the edge", "text/plain"},
         "Notion 请求失败（502）：Bad gateway from the edge",
         std::nullopt},
        {"empty body", {503, "", "text/plain"}, "Notion 请求失败（503）：", std::nullopt},
        {"body that is not UTF-8",
         {500, "\xFF\xFE\xFD", "application/octet-stream"},
         "Notion 请求失败（500）：未知错误",
         std::nullopt},
        {"message of the wrong type",
         {500, R"({"message":42,"code":7})"},
         R"(Notion 请求失败（500）：{"message":42,"code":7})",
         std::nullopt},
        {"huge body is capped",
         {500, longBody, "text/plain"},
         "Notion 请求失败（500）：" + std::string(999, 'x') + "…",
         std::nullopt},
        {"redirects are not followed", {302, "", "text/plain"}, "Notion 请求失败（302）：", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_fake.setReply("POST", "search", testCase.reply);
        // Caught by hand instead of with messageOf because status, code and kind are compared as
        // well as the message. An error of another type is not caught and fails the test.
        try {
            m_fake.clientWithoutLogo().searchTargets("", FakeNotionAPI::token);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const NotionAPIError& error) {
            EXPECT_EQ(error.message(), testCase.message);
            EXPECT_EQ(error.httpStatus(), testCase.reply.status);
            EXPECT_EQ(error.code(), testCase.code);
            EXPECT_EQ(error.kind(), AppError::Kind::network);
        }
    }
}

// A 200 answer that cannot be used counts as an empty result, not as an error. One bad element
// spoils the whole list: in the case with a non-object, the valid data source next to the number 1
// is not returned either.
TEST_F(NotionClientTest, HostileSearchAnswersGiveNoTargetsAndNeverCrash) {
    // Balanced brackets, so this is well-formed JSON whose only trouble is its depth. Code that
    // recurses once per level could run out of stack on it.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The cut has to fall inside the document. If the recording ever became shorter than this,
    // substr would return it whole and the case would find targets.
    const std::string truncated = test::readFixture("notion/search_data_sources.json").substr(0, 5000);
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"not JSON", "<html>oops</html>"},
        {"truncated recording", truncated},
        {"nested ten thousand deep", deep},
        {"results not a list", R"({"results":{"object":"data_source","id":"x"},"has_more":false})"},
        {"results with a non-object",
         R"({"results":[1,{"object":"data_source","id":"x"}],"has_more":false})"},
        {"ids and objects of the wrong type",
         R"({"results":[{"object":"data_source","id":5},{"object":7,"id":"y"}]})"},
        {"top level is a list", R"([{"object":"data_source","id":"x"}])"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_fake.setReply("POST", "search", {200, testCase.body});
        EXPECT_TRUE(m_fake.clientWithoutLogo().searchTargets("", FakeNotionAPI::token).empty());
    }
}

// Trimming removes whitespace around a token, but a control character that remains is refused,
// since a line break inside the value could start a header of its own. Both searching and
// resolving must check this before they send anything.
TEST_F(NotionClientTest, TokensWithControlCharactersAreRefusedBeforeAnyRequest) {
    // The second literal is split after \x01 because a hex escape takes in every hex digit that
    // follows, and a, b and c are hex digits.
    for (const auto& token : {std::string("ntn_abc\r\nX-Injected: 1"),
                              std::string("ntn\x01"
                                          "abc"),
                              std::string("ntn_abc\x7F")}) {
        EXPECT_EQ(messageOf([&] { m_fake.clientWithoutLogo().searchTargets("", token); }),
                  "Notion Token 含有无效的控制字符，请重新填写。");
        EXPECT_EQ(messageOf([&] {
                      m_fake.clientWithoutLogo().resolveDataSource(FakeNotionAPI::dataSourceID, token);
                  }),
                  "Notion Token 含有无效的控制字符，请重新填写。");
    }
    EXPECT_TRUE(m_fake.requests().empty());
}

// The id is first tried as a data source. Only when that is not found is it read as a database,
// whose first listed data source is then fetched, so the fallback costs three requests instead of
// one.
TEST_F(NotionClientTest, ResolvesADataSourceOrFallsBackToTheFirstDataSourceOfADatabase) {
    const auto client = m_fake.clientWithoutLogo();
    // The padded, undashed id comes back in its dashed form, together with the name of the title
    // property. There is no matching select property, hence the nullopt.
    EXPECT_EQ(client.resolveDataSource(" e3631578250e4899bddbdaf07de42f22 ", FakeNotionAPI::token),
              (ResolvedDataSource{FakeNotionAPI::dataSourceID, "Name", std::nullopt}));
    EXPECT_EQ(m_fake.requests().size(), 1u);

    // The recorded database lists the recorded data source; a second one
    // listed after it is never read.
    auto database = Json::parse(test::readFixture("notion/database_create.json"));
    database["data_sources"].push_back({{"id", "second-source"}, {"name", "Second"}});
    m_fake.setDatabase(FakeNotionAPI::databaseID, {200, database.dump()});
    // The fake has already recorded the first lookup, so the requests of the second are addressed
    // relative to this count.
    const auto before = m_fake.requests().size();
    EXPECT_EQ(client.resolveDataSource("0bc7b2c30755470faeff171771710779", FakeNotionAPI::token),
              (ResolvedDataSource{FakeNotionAPI::dataSourceID, "Name", std::nullopt}));
    const auto requests = m_fake.requests();
    // An ASSERT, because the lines below index into the list and would read past its end if
    // requests were missing.
    ASSERT_EQ(requests.size() - before, 3u);
    EXPECT_EQ(requests[before].path, std::string("/v1/data_sources/") + FakeNotionAPI::databaseID);
    EXPECT_EQ(requests[before + 1].path, std::string("/v1/databases/") + FakeNotionAPI::databaseID);
    EXPECT_EQ(requests[before + 2].path, std::string("/v1/data_sources/") + FakeNotionAPI::dataSourceID);
}

// A 404 status or the code object_not_found is enough on its own to try the database. The text of
// the message is not consulted, so a validation error that merely mentions 404 is reported as it
// is. A data source that was found but has no title property is an error too, not a reason to look
// further.
TEST_F(NotionClientTest, FallbackIsChosenByStatusOrCodeNeverByMessage) {
    const std::string id = "11111111-2222-3333-4444-555555555555";
    // The same id is also registered as a working database, so a wrong fallback would succeed and
    // show up as a missing error and an extra request.
    m_fake.setDatabase(id, {200, Json{{"object", "database"},
                                      {"data_sources", Json::array({{{"id", FakeNotionAPI::dataSourceID}}})}}
                                     .dump()});
    const struct {
        const char* name;
        Reply reply;
        bool fallsBack;
        std::string message;
    } cases[] = {
        {"recorded 404", {404, test::readFixture("notion/error_404_object_not_found.json")}, true, ""},
        {"object_not_found under another status",
         {400, R"({"code":"object_not_found","message":"gone"})"},
         true,
         ""},
        {"a 400 whose message mentions 404",
         {400, R"({"code":"validation_error","message":"expected 404 not_found"})"},
         false,
         "Notion 请求失败（400）：expected 404 not_found"},
        {"no access",
         {403, R"({"code":"restricted_resource","message":"Insufficient permissions."})"},
         false,
         "Notion 请求失败（403）：Insufficient permissions."},
        {"a data source without a title property", dataSourceWith(id, {{"类型", "select"}}), false,
         "Notion 数据源中没有 title 属性。"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_fake.setDataSource(id, testCase.reply);
        // Requests add up across the cases on the shared fake, so each case checks how many
        // database lookups it added.
        const auto before = m_fake.requestsTo("GET", "databases/").size();
        if (testCase.fallsBack) {
            EXPECT_EQ(m_fake.clientWithoutLogo().resolveDataSource(id, FakeNotionAPI::token).id,
                      FakeNotionAPI::dataSourceID);
        } else {
            EXPECT_EQ(
                messageOf([&] { m_fake.clientWithoutLogo().resolveDataSource(id, FakeNotionAPI::token); }),
                testCase.message);
        }
        EXPECT_EQ(m_fake.requestsTo("GET", "databases/").size() - before, testCase.fallsBack ? 1u : 0u);
    }
}

// If the id is known neither as a data source nor as a database, Notion's own message is passed
// on. Once a database has answered, failing to get a data source from it gives the client's
// general message instead.
TEST_F(NotionClientTest, UnresolvableTargetsFailWithTheirOwnMessages) {
    const auto client = m_fake.clientWithoutLogo();
    EXPECT_EQ(messageOf([&] { client.resolveDataSource("unknown-id", FakeNotionAPI::token); }),
              "Notion 请求失败（404）：Could not find page with ID: 7855b161-f63e-4683-b7c7-8ca6e97ee266. "
              "Make sure "
              "the relevant pages and databases are shared with your integration \"Ultimate Notion Tests\".");
    // Four ways for a database to lead nowhere: no list, an empty list, an entry without an id,
    // and an entry whose data source cannot be read.
    for (const auto& database : {Json{{"object", "database"}}, Json{{"data_sources", Json::array()}},
                                 Json{{"data_sources", Json::array({{{"name", "no id"}}})}},
                                 Json{{"data_sources", Json::array({{{"id", "missing-source"}}})}}}) {
        m_fake.setDatabase("db", {200, database.dump()});
        EXPECT_EQ(messageOf([&] { client.resolveDataSource("db", FakeNotionAPI::token); }),
                  "无法从 Notion 解析数据源，请确认输入的是 Data Source ID 或旧版 Database ID。");
    }
    EXPECT_EQ(messageOf([&] { client.resolveDataSource(" \n", FakeNotionAPI::token); }),
              "Notion Data Source / Database ID 为空。");
    // Percent-encoding leaves dots as they are, so encoding alone could not stop ".." from being
    // taken as a step up in the path. It fails with the general message.
    EXPECT_EQ(messageOf([&] { client.resolveDataSource("..", FakeNotionAPI::token); }),
              "无法从 Notion 解析数据源，请确认输入的是 Data Source ID 或旧版 Database ID。");
    // Whatever the id holds stays inside its path segment.
    const auto before = m_fake.requests().size();
    // The outcome does not matter here; messageOf merely absorbs the error so that the recorded
    // request can be examined.
    messageOf([&] { client.resolveDataSource("a/../../search?x=1", FakeNotionAPI::token); });
    const auto requests = m_fake.requests();
    ASSERT_GT(requests.size(), before);
    // Compares the encoded form: "/" has become %2F, "?" %3F and "=" %3D, so the id can neither
    // add path segments nor start a query string.
    EXPECT_EQ(requests[before].target, "/v1/data_sources/a%2F..%2F..%2Fsearch%3Fx%3D1");
}

// 类型 is preferred, then "type" in any letter case. The preference does not depend on position, as
// "Type" is listed first in the case where 类型 wins. The whole name must match, so "Types" is
// passed over, and the property must be a select: a multi_select named 类型 does not count.
TEST_F(NotionClientTest, TypeSelectPropertyIsChosenByName) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> properties;
        std::optional<std::string> select;
    } cases[] = {
        {"类型", {{"标题", "title"}, {"类型", "select"}}, "类型"},
        {"type in capitals", {{"标题", "title"}, {"TYPE", "select"}}, "TYPE"},
        {"类型 wins over type", {{"标题", "title"}, {"Type", "select"}, {"类型", "select"}}, "类型"},
        {"other select names", {{"标题", "title"}, {"Kind", "select"}, {"Types", "select"}}, std::nullopt},
        {"类型 of another type", {{"标题", "title"}, {"类型", "multi_select"}}, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_fake.setDataSource("ds", dataSourceWith("ds", testCase.properties));
        EXPECT_EQ(m_fake.clientWithoutLogo().resolveDataSource("ds", FakeNotionAPI::token),
                  (ResolvedDataSource{"ds", "标题", testCase.select}));
    }
}

// Follows one report through every step: create the page, open an upload, send the file, append
// the blocks.
TEST_F(NotionClientTest, ReportPageIsCreatedWithItsLogoAndBody) {
    // The data source gets a 类型 select property so that the page must also carry its select value;
    // without such a property there would be nothing to set.
    m_fake.setDataSource(
        FakeNotionAPI::dataSourceID,
        dataSourceWith(FakeNotionAPI::dataSourceID, {{"Name", "title"}, {"类型", "select"}}));
    const DailyReport report = test::sampleReport(2);
    const auto url = clientWithLogo().createReportPage(
        report, settingsFor("e3631578250e4899bddbdaf07de42f22"), FakeNotionAPI::token);
    EXPECT_EQ(url, FakeNotionAPI::pageURL);

    const auto pages = m_fake.requestsTo("POST", "pages");
    ASSERT_EQ(pages.size(), 1u);
    // The page is created with its parent and properties alone. Its content follows in a separate
    // PATCH, checked further down.
    EXPECT_EQ(Json::parse(pages[0].body),
              (Json{{"parent", {{"type", "data_source_id"}, {"data_source_id", FakeNotionAPI::dataSourceID}}},
                    {"properties",
                     {{"Name",
                       {{"title", Json::array({{{"type", "text"}, {"text", {{"content", report.title}}}}})}}},
                      {"类型", {{"select", {{"name", "论文推送"}}}}}}}}));

    // The filter also matches longer paths, so it returns both the call that opens the upload and
    // the one that sends the file.
    const auto opened = m_fake.requestsTo("POST", "file_uploads");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(
        Json::parse(opened[0].body),
        (Json{{"mode", "single_part"}, {"filename", "logo-reference.png"}, {"content_type", "image/png"}}));
    const auto& sent = opened[1];
    EXPECT_EQ(sent.path, std::string("/v1/file_uploads/") + FakeNotionAPI::uploadID + "/send");
    EXPECT_EQ(test::recordedHeader(sent, "Authorization"), std::string("Bearer ") + FakeNotionAPI::token);
    EXPECT_EQ(test::recordedHeader(sent, "Notion-Version"), "2026-03-11");
    EXPECT_EQ(test::recordedHeader(sent, "Content-Type"),
              std::string("multipart/form-data; boundary=Boundary-") + FakeNotionAPI::boundaryUUID);
    ASSERT_EQ(sent.files.count("file"), 1u);
    const auto& file = sent.files.find("file")->second;
    EXPECT_EQ(file.fileName, "logo-reference.png");
    EXPECT_EQ(file.contentType, "image/png");
    EXPECT_EQ(file.content, test::readFileBytes(logoFolder() / "Brand" / "logo-reference.png"));

    const auto appended = m_fake.requestsTo("PATCH", "blocks/");
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0].path, std::string("/v1/blocks/") + FakeNotionAPI::pageID + "/children");
    // The expected blocks come from the real builder, given the upload id. This test therefore
    // checks that they are delivered unchanged; what they contain is covered by the builder's own
    // tests.
    const auto expected = NotionReportBlockBuilder::makeBlocks(report, std::string(FakeNotionAPI::uploadID));
    EXPECT_EQ(Json::parse(appended[0].body), (Json{{"children", expected}}));
    EXPECT_TRUE(m_fake.requestsTo("PATCH", "pages/").empty()) << "nothing is trashed";
    EXPECT_TRUE(m_fake.otherHostRequests().empty());
}

// Compares the body byte for byte, since the boundary lines and the CRLFs around the content are
// part of the multipart format.
TEST_F(NotionClientTest, MultipartBodyFramesTheFileExactly) {
    // The length is given because the bytes include a NUL, at which a plain C string would end.
    // They also end in CRLF, which must be kept in addition to the CRLF before the closing
    // boundary.
    const std::string bytes("\x89PNG\0\r\n", 7);
    EXPECT_EQ(NotionClient::multipartBody({"logo-reference.png", "image/png", bytes}, "B-1"),
              "--B-1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"logo-reference.png\"\r\n"
              "Content-Type: image/png\r\n\r\n" +
                  bytes + "\r\n--B-1--\r\n");
}

// A missing or failed logo must not cost the user the report: the page is still written, with the
// blocks the builder makes without an upload id. The request count shows how far the upload got: 0
// without an image, 1 if opening fails or the upload address is refused, 2 if sending fails.
TEST_F(NotionClientTest, PageIsWrittenWithoutLogoWhenTheLogoCannotBeUploaded) {
    const struct {
        const char* name;
        std::function<void(FakeNotionAPI&)> arrange;
        bool withLogoFile;
        std::size_t uploadRequests;
    } cases[] = {
        {"no logo image", [](FakeNotionAPI&) {}, false, 0},
        {"opening the upload fails",
         [](FakeNotionAPI& fake) {
             fake.setReply("POST", "file_uploads", {500, R"({"message":"boom"})"});
         },
         true, 1},
        {"sending the file fails",
         [](FakeNotionAPI& fake) {
             fake.setReply("POST", std::string("file_uploads/") + FakeNotionAPI::uploadID + "/send",
                           {400, R"({"code":"validation_error","message":"bad file"})"});
         },
         true, 2},
        {"answer without upload address",
         [](FakeNotionAPI& fake) {
             fake.setReply("POST", "file_uploads", {200, R"({"id":"u-1"})"});
         },
         true, 1},
        {"upload address on another host",
         [](FakeNotionAPI& fake) { fake.setUploadURL("https://files.notion.test/v1/file_uploads/u/send"); },
         true, 1},
        {"upload address on another port",
         [](FakeNotionAPI& fake) { fake.setUploadURL("https://api.notion.com:8443/v1/file_uploads/u/send"); },
         true, 1},
        {"upload address on another scheme",
         [](FakeNotionAPI& fake) { fake.setUploadURL("http://api.notion.com/v1/file_uploads/u/send"); }, true,
         1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeNotionAPI fake;
        testCase.arrange(fake);
        const auto client = testCase.withLogoFile
                                ? fake.client(BrandAssetBundle(ResourceLocator({logoFolder()})))
                                : fake.clientWithoutLogo();
        const DailyReport report = test::sampleReport(1);
        EXPECT_EQ(
            client.createReportPage(report, settingsFor(FakeNotionAPI::dataSourceID), FakeNotionAPI::token),
            FakeNotionAPI::pageURL);
        EXPECT_EQ(fake.requestsTo("POST", "file_uploads").size(), testCase.uploadRequests);
        const auto appended = fake.requestsTo("PATCH", "blocks/");
        ASSERT_EQ(appended.size(), 1u);
        EXPECT_EQ(Json::parse(appended[0].body),
                  (Json{{"children", NotionReportBlockBuilder::makeBlocks(report, std::nullopt)}}));
        EXPECT_TRUE(fake.otherHostRequests().empty()) << "the token never leaves the API's host";
    }
}

// No blocks means no request at all, and an exact multiple leaves no empty batch behind: 100 gives
// one request, 101 gives 100 and 1, 250 gives 100, 100 and 50.
TEST_F(NotionClientTest, BlocksAreAppendedInBatchesOfAtMostOneHundred) {
    const auto blocksOf = [](std::size_t count) {
        return std::vector<Json>(count,
                                 Json{{"object", "block"}, {"type", "divider"}, {"divider", Json::object()}});
    };
    const struct {
        std::size_t blocks;
        std::vector<std::size_t> batches;
    } cases[] = {{0, {}}, {1, {1}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.blocks);
        FakeNotionAPI fake;
        fake.clientWithoutLogo().appendBlocks(blocksOf(testCase.blocks), "page-1", FakeNotionAPI::token);
        std::vector<std::size_t> batches;
        for (const auto& request : fake.requestsTo("PATCH", "blocks/page-1/children")) {
            batches.push_back(Json::parse(request.body)["children"].size());
        }
        EXPECT_EQ(batches, testCase.batches);
    }
}

TEST_F(NotionClientTest, FailedBatchStopsTheRestAndTrashesThePage) {
    // Twelve papers make well over two hundred blocks: three batches.
    const DailyReport report = test::sampleReport(12);
    // Guards the test itself: with 200 blocks or fewer there would be no third batch, and the
    // check that it is not sent would prove nothing.
    ASSERT_GT(NotionReportBlockBuilder::makeBlocks(report, std::nullopt).size(), 200u);
    // Only the second append is refused, so by then the page already holds its first hundred
    // blocks.
    m_fake.setAppendReply(
        2, {429, R"({"object":"error","status":429,"code":"rate_limited","message":"slow down"})"});

    // The caller sees the error of the failed append, although another request, the one that
    // trashes the page, is sent after it.
    EXPECT_EQ(messageOf([&] {
                  m_fake.clientWithoutLogo().createReportPage(
                      report, settingsFor(FakeNotionAPI::dataSourceID), FakeNotionAPI::token);
              }),
              "Notion 请求失败（429）：slow down");
    // Two append requests in all also means that the refused batch is not tried again.
    EXPECT_EQ(m_fake.requestsTo("PATCH", "blocks/").size(), 2u) << "the third batch is not sent";
    const auto trashed = m_fake.requestsTo("PATCH", "pages/");
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].path, std::string("/v1/pages/") + FakeNotionAPI::pageID);
    EXPECT_EQ(Json::parse(trashed[0].body), (Json{{"in_trash", true}}));
    EXPECT_EQ(test::recordedHeader(trashed[0], "Authorization"),
              std::string("Bearer ") + FakeNotionAPI::token);
}

// Without an id there is no address to append blocks to, and none by which the page could be
// trashed.
TEST_F(NotionClientTest, PageAnswerWithoutIDFailsAndNothingIsAppended) {
    m_fake.setReply("POST", "pages", {200, R"({"object":"page","url":"https://www.notion.so/x"})"});
    EXPECT_EQ(messageOf([&] {
                  m_fake.clientWithoutLogo().createReportPage(
                      test::sampleReport(1), settingsFor(FakeNotionAPI::dataSourceID), FakeNotionAPI::token);
              }),
              "Notion 页面创建成功，但响应中缺少页面 ID。");
    // The empty path covers PATCH requests of both sorts, appending and trashing.
    EXPECT_TRUE(m_fake.requestsTo("PATCH", "").empty());
}

// No HTTP answer arrives, so the error must stay an HttpError without a status and not be turned
// into a NotionAPIError.
TEST_F(NotionClientTest, TransportFailuresPassThroughUnchanged) {
    // Built directly instead of through the fake, because the base address must be one where
    // nothing is expected to be listening.
    const NotionClient client(test::makeTestHttpClient(), "http://127.0.0.1:1/v1");
    try {
        client.searchTargets("", FakeNotionAPI::token);
        ADD_FAILURE() << "no error";
    } catch (const NotionAPIError&) {
        ADD_FAILURE() << "a transport failure is not a refused status";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.httpKind(), HttpErrorKind::cannotConnect);
        EXPECT_FALSE(error.httpStatus());
    }
}

} // namespace notion_client_test
} // namespace vellicor
