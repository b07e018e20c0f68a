/*
 * Decodes recorded and hand-written Zotero Web API replies into their record types and checks both
 * sides of the contract: what comes out of a good body, and which bodies are refused. The bodies
 * pass through decode, so accepted and refused replies take the same path with the client's own
 * failure prefix. Refusals are checked by expectUnreadable, which compares the thrown AppError
 * with the one shared value unreadableReply. No client object or server is involved; the
 * recordings come from fixture files.
 */
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"
#include "Zotero/ZoteroAPICollectionEnvelope.h"
#include "Zotero/ZoteroAPIErrorResponse.h"
#include "Zotero/ZoteroAPIGroupEnvelope.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"
#include "Zotero/ZoteroFileUploadAuthorization.h"
#include "Zotero/ZoteroJSON.h"
#include "Zotero/ZoteroKeyInfoResponse.h"
#include "Zotero/ZoteroWebAPIClient.h"
#include "Zotero/ZoteroWriteResponse.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

using test::readFixture;

// T cannot be deduced from the text, so each call names it, as in
// decode<ZoteroWriteResponse>(body).
template <class T>
T decode(std::string_view body) {
    return decodeZoteroReply<T>(body, ZoteroWebAPIClient::replyFailurePrefix);
}

// The whole error is compared, prefix and reason together, so a change to either wording fails the
// refusal checks. A cut-off body, a wrong type and a number out of range share this one text.
const AppError unreadableReply =
    AppError::zotero("解析 Zotero Web API 响应失败：未能读取数据，因为它的格式不正确。");

// Only AppError is caught. Any other exception, such as one straight from a JSON library, leaves
// the helper and fails the calling test, so the check also demands that parser errors are
// translated.
template <class T>
void expectUnreadable(std::string_view body) {
    try {
        (void)decode<T>(body);
        // Reached only if decoding returned normally. The failure is nonfatal, so a loop that
        // calls this goes on to its next case.
        ADD_FAILURE() << "decoded";
    } catch (const AppError& error) {
        EXPECT_EQ(error, unreadableReply);
    }
}

TEST(ZoteroWebAPIRecordsTest, EveryRecordedResponseDecodes) {
    const auto key = decode<ZoteroKeyInfoResponse>(readFixture("zotero/key_current.json"));
    // Group rights are keyed by text: the one entry here is "all", not a group number, so the map
    // needs string keys.
    EXPECT_EQ(key, (ZoteroKeyInfoResponse{475425,
                                          "Z User",
                                          {ZoteroKeyInfoResponse::UserPermission{true, true, true, true},
                                           {{{"all", {true, true}}}}}}));

    EXPECT_EQ(decode<std::vector<ZoteroAPIGroupEnvelope>>(readFixture("zotero/groups.json")),
              (std::vector<ZoteroAPIGroupEnvelope>{{{169947, "smart_cities", "admins"}}}));
    EXPECT_EQ(decode<std::vector<ZoteroAPIGroupEnvelope>>(readFixture("zotero/user_groups_alt.json")),
              (std::vector<ZoteroAPIGroupEnvelope>{{{51240, "testgroup", "none"}}}));

    const auto collections =
        decode<std::vector<ZoteroAPICollectionEnvelope>>(readFixture("zotero/collections.json"));
    // ASSERT stops the test here, because collections[9] below would read past the end of a
    // shorter list.
    ASSERT_EQ(collections.size(), 15u);
    // A collection at the top level has nullopt as its parent; collections[9] shows the other
    // case, with a parent key.
    EXPECT_EQ(collections[0], (ZoteroAPICollectionEnvelope{"N7W92H48", {"N7W92H48", "LoC", std::nullopt}}));
    EXPECT_EQ(collections[9],
              (ZoteroAPICollectionEnvelope{"TVPC4XK4", {"TVPC4XK4", "sherlock films", "QM6T3KHX"}}));
    EXPECT_EQ(decode<ZoteroAPICollectionEnvelope>(readFixture("zotero/collection.json")),
              (ZoteroAPICollectionEnvelope{"KIMI8BSG", {"KIMI8BSG", "LoC", "T3DAUPWW"}}));

    const auto items = decode<std::vector<ZoteroAPIItemEnvelope>>(readFixture("zotero/items.json"));
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items[1].key, "PQKBRC33");
    EXPECT_EQ(items[1].version, 1);
    EXPECT_EQ(items[1].data.itemType, "journalArticle");
    EXPECT_EQ(items[1].data.title, "Sherlock Holmes in Babylon");
    EXPECT_TRUE(items[1].data.doi);
    EXPECT_EQ(items[0].data.itemType, "webpage");
    EXPECT_FALSE(items[0].data.doi);
    const auto book = decode<ZoteroAPIItemEnvelope>(readFixture("zotero/item.json"));
    EXPECT_EQ(book.key, "X42A7DEE");
    EXPECT_EQ(book.data.itemType, "book");
    EXPECT_EQ(book.data.key, "X42A7DEE");
    const auto attachment = decode<ZoteroAPIItemEnvelope>(readFixture("zotero/attachments.json"));
    EXPECT_EQ(attachment.version, 2);
    // The expected record holds nullopt in one field and an empty text in another, and the
    // comparison keeps them apart.
    EXPECT_EQ(attachment.data, (ZoteroAPIItemData{"TM8QRS36", "attachment", "1641 Depositions", std::nullopt,
                                                  "http://1641.tcd.ie/project-conservation.php", ""}));

    const auto written = decode<ZoteroWriteResponse>(readFixture("zotero/write_response.json"));
    // "fallback" is what a reply without a usable key would give, so getting ABC123 shows that the
    // key was found in the reply.
    EXPECT_EQ(ZoteroWebAPIClient::createdObjectKey(written, "fallback"), "ABC123");
    const auto writtenAlt =
        decode<ZoteroWriteResponse>(readFixture("zotero/write_response_success_alt.json"));
    EXPECT_EQ(ZoteroWebAPIClient::createdObjectKey(writtenAlt, "fallback"), "AZBCAADA");
}

// Odd parents never fail the record. " ABCD2345 \n" is trimmed to "ABCD2345", "   " trims to
// nothing and counts as absent, and the number 7 is dropped like false.
TEST(ZoteroWebAPIRecordsTest, ParentCollectionIsATrimmedTextOrNothing) {
    const struct {
        const char* name;
        Json parent; // null: key left out
        std::optional<std::string> expected;
    } cases[] = {
        {"false", false, std::nullopt},
        {"absent", nullptr, std::nullopt},
        {"a key with surrounding spaces", " ABCD2345 \n", "ABCD2345"},
        {"only spaces", "   ", std::nullopt},
        {"a number", 7, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json data = {{"key", "K"}, {"name", "N"}};
        // The test is for null, not for falsehood: the case whose parent is false must still write
        // the field.
        if (!c.parent.is_null()) {
            data["parentCollection"] = c.parent;
        }
        EXPECT_EQ(decode<ZoteroAPICollectionData>(data.dump()).parentCollectionKey, c.expected);
    }
}

TEST(ZoteroWebAPIRecordsTest, WriteRepliesAndKeyInformationDecodeByTheirRules) {
    EXPECT_EQ(decode<ZoteroWriteResponse>(R"({"success":{"0":"AAAA2222"}})").success,
              (std::map<std::string, std::string>{{"0", "AAAA2222"}}));
    // Only the message of a failure is kept; its key and code are dropped, leaving {"bad"}.
    EXPECT_EQ(
        decode<ZoteroWriteResponse>(R"({"failed":{"0":{"key":"x","code":400,"message":"bad"}}})").failed,
        (std::map<std::string, ZoteroWriteFailure>{{"0", {"bad"}}}));
    // A created object may be a bare text or an object with a key, and both end up the same:
    // "BARE2222" directly, "OBJ22222" out of its object, whose version is not kept.
    EXPECT_EQ(
        decode<ZoteroWriteResponse>(R"({"successful":{"0":"BARE2222","1":{"key":"OBJ22222","version":3}}})")
            .successful,
        (std::map<std::string, ZoteroCreatedObject>{{"0", {"BARE2222"}}, {"1", {"OBJ22222"}}}));
    // A failure needs its message and a created object its key. One bad entry makes the whole
    // reply unreadable; it is not skipped.
    expectUnreadable<ZoteroWriteResponse>(R"({"failed":{"0":{"code":400}}})");
    expectUnreadable<ZoteroWriteResponse>(R"({"successful":{"0":{"version":3}}})");

    // An empty access object is fine and means no rights listed. A user entry with only two of its
    // four flags is refused, however, and so is a userID sent as text.
    const auto noGroups = decode<ZoteroKeyInfoResponse>(R"({"userID":1,"username":"u","access":{}})");
    EXPECT_FALSE(noGroups.access.user);
    EXPECT_TRUE(noGroups.access.groups.values.empty());
    expectUnreadable<ZoteroKeyInfoResponse>(
        R"({"userID":1,"username":"u","access":{"user":{"library":true,"files":true}}})");
    expectUnreadable<ZoteroKeyInfoResponse>(R"({"userID":"1","username":"u","access":{}})");

    // One record serves both answers of the service: exists alone, or the upload fields with
    // exists left at nullopt. Whether enough fields are present is not decided by decoding.
    EXPECT_EQ(decode<ZoteroFileUploadAuthorization>(R"({"exists":1})").exists, 1);
    EXPECT_EQ(decode<ZoteroFileUploadAuthorization>(
                  R"({"url":"https://uploads.example/","contentType":"multipart/form-data; boundary=b",)"
                  R"("prefix":"--b","suffix":"--b--","uploadKey":"k"})"),
              (ZoteroFileUploadAuthorization{std::nullopt, "https://uploads.example/",
                                             "multipart/form-data; boundary=b", "--b", "--b--", "k"}));
}

TEST(ZoteroWebAPIRecordsTest, HostileRepliesFailWithTheParseMessage) {
    // Nesting of this depth has to end in an AppError, with or without the closing brackets, and
    // must not exhaust the call stack.
    std::string deep(100'000, '[');
    const struct {
        const char* name;
        std::string body;
    } bodies[] = {
        {"empty body read as a list", ""},
        {"truncated", R"([{"key":"ABCD2345","version":1,"data":{"itemType":"journalArt)"},
        {"not JSON", "<html>502 Bad Gateway</html>"},
        {"an object instead of a list", R"({"key":"ABCD2345"})"},
        {"wrong type", R"([{"key":"ABCD2345","version":"1","data":{"itemType":"note"}}])"},
        {"a number too large", R"([{"key":"A","version":1e40,"data":{"itemType":"note"}}])"},
        {"invalid UTF-8", "[{\"key\":\"\xC3\x28\",\"version\":1,\"data\":{\"itemType\":\"note\"}}]"},
        {"deeply nested and cut off", deep},
        {"deeply nested and well-formed", deep + std::string(100'000, ']')},
        {"huge but wrong", "[" + std::string(4'000'000, ' ') + "1]"},
    };
    // The empty body is read as an object and so fails as a list. 1e40 is valid JSON but fits no
    // built-in integer type, and 0xC3 must be followed by a UTF-8 continuation byte, which 0x28 is
    // not. The huge body is a valid list whose one element, 1, is no item.
    for (const auto& c : bodies) {
        SCOPED_TRACE(c.name);
        expectUnreadable<std::vector<ZoteroAPIItemEnvelope>>(c.body);
    }
    // An empty body is "{}", which the optional-only error record accepts.
    EXPECT_EQ(decode<ZoteroAPIErrorResponse>(""), ZoteroAPIErrorResponse{});
}

} // namespace
} // namespace vellicor
