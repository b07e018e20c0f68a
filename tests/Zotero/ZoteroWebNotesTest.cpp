/*
 * Exercises creating, fetching and updating child notes against a fake Zotero Web API, checking
 * both the requests sent and the data the fake ends up holding. The fixture supplies one parent
 * article, and the fake carries all state from one call to the next. One test follows a note
 * through its life, where the version returned by the fetch must be handed to the update. The
 * other two are tables of replies and bad keys, each paired with the exact error message expected.
 */
#include "Zotero/ZoteroWebNotes.h"

#include "Domain/ZoteroLibraryTarget.h"
#include "FakeZoteroWebAPI.h"
#include "Platform/AppError.h"
#include "Platform/Json.h"
#include "Zotero/ZoteroAPIItemEnvelope.h"
#include "Zotero/ZoteroHTTPFailure.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellicor {
namespace {

using test::FakeZoteroWebAPI;

// Notes live in the library; the collection of the target plays no part.
const ZoteroLibraryTarget noteLibrary{
    ZoteroLibraryType::user, 475425, "个人文库", true, true, "COLL0001", "Reading", 1};

// Mixes Chinese text, curly quotes, a middle dot and newlines, so an exact round trip tests both
// the UTF-8 handling and the JSON escaping.
const std::string chineseNote =
    "<h1>Mosswick 分析报告</h1>\n<h2>2024-05-01 · 每日文献简报</h2>\n<p>结论：“相关”。</p>";

class ZoteroWebNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_fake.putItem("PARE2345", Json{{"itemType", "journalArticle"}, {"title", "T"}}, 10);
    }

    // Builds a new object for each call, so nothing can carry over between calls except through
    // m_fake.
    ZoteroWebNotes notes() const { return ZoteroWebNotes(m_fake.client()); }

    FakeZoteroWebAPI m_fake;
};

TEST_F(ZoteroWebNotesTest, NoteIsCreatedReadBackAndUpdatedAtItsVersion) {
    // Fixes the key the fake assigns next, so the created note can be looked up by name below.
    m_fake.setNextKeys({"NOTE2345"});
    const auto key = notes().createChildNote(chineseNote, "PARE2345", noteLibrary, FakeZoteroWebAPI::apiKey);
    EXPECT_EQ(key, "NOTE2345");

    auto requests = m_fake.apiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/users/475425/items");
    EXPECT_EQ(test::recordedHeader(requests[0], "Content-Type"), "application/json");
    // Only the token's presence is checked, as its value is not known in advance.
    EXPECT_TRUE(test::recordedHeader(requests[0], "Zotero-Write-Token"));
    // The HTML travels as UTF-8 and arrives exactly.
    EXPECT_NE(requests[0].body.find("分析报告"), std::string::npos);
    // Compares the whole object, so a missing or additional field fails too, including the empty
    // tags and relations.
    EXPECT_EQ(m_fake.itemData("NOTE2345"), (Json{{"itemType", "note"},
                                                 {"parentItem", "PARE2345"},
                                                 {"note", chineseNote},
                                                 {"tags", Json::array()},
                                                 {"relations", Json::object()}}));

    const auto fetched = notes().fetchItem("NOTE2345", noteLibrary, FakeZoteroWebAPI::apiKey);
    EXPECT_EQ(fetched.key, "NOTE2345");
    EXPECT_EQ(fetched.version, m_fake.itemVersion("NOTE2345"));
    EXPECT_EQ(fetched.data.itemType, "note");
    EXPECT_EQ(fetched.data.note, chineseNote);
    EXPECT_EQ(m_fake.apiRequests()[1].target, "/users/475425/items/NOTE2345?v=3&format=json");

    notes().updateChildNote("<p>新的报告</p>", "NOTE2345", fetched.version, noteLibrary,
                            FakeZoteroWebAPI::apiKey);
    EXPECT_EQ((*m_fake.itemData("NOTE2345"))["note"], "<p>新的报告</p>");
    requests = m_fake.apiRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].target, "/users/475425/items/NOTE2345");
    // Compares raw text, which pins two things: the note field is sent alone, and the slash is
    // escaped as \/, which JSON reads back as a plain slash.
    EXPECT_EQ(requests[2].body, R"({"note":"<p>新的报告<\/p>"})");
    EXPECT_EQ(test::recordedHeader(requests[2], "If-Unmodified-Since-Version"),
              std::to_string(fetched.version));
    EXPECT_EQ(test::recordedHeader(requests[2], "Content-Type"), "application/json");
    // Holds if the PATCH has a different token or none at all; reusing the token of the create
    // request would fail.
    EXPECT_NE(test::recordedHeader(requests[2], "Zotero-Write-Token"),
              test::recordedHeader(requests[0], "Zotero-Write-Token"));

    // The version read before the update is stale now.
    try {
        notes().updateChildNote("<p>第三版</p>", "NOTE2345", fetched.version, noteLibrary,
                                FakeZoteroWebAPI::apiKey);
        // Reached only if nothing was thrown. It records a failure without ending the test, so the
        // stored text is still checked afterwards.
        ADD_FAILURE() << "updated";
    } catch (const ZoteroHTTPFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 412);
        EXPECT_EQ(failure.message(),
                  "Zotero Web API 请求失败（412）：Item has been modified since specified version "
                  "(expected " +
                      std::to_string(fetched.version) + ", found " +
                      std::to_string(*m_fake.itemVersion("NOTE2345")) + ")");
    }
    // The refused update must leave the text of the first one in place.
    EXPECT_EQ((*m_fake.itemData("NOTE2345"))["note"], "<p>新的报告</p>");
}

TEST_F(ZoteroWebNotesTest, UpdateCountsOnlyWhenAnsweredWith204) {
    // Stored at version 20, the same version the updates below pass, so a version conflict is not
    // what makes them fail.
    m_fake.putItem("NOTE2345", Json{{"itemType", "note"}, {"note", "old"}}, 20);
    // The message depends on the body: a JSON reply yields its message member, plain text is
    // quoted whole, and an empty body leaves just the status, as in （200）。
    const struct {
        const char* name;
        FakeZoteroWebAPI::Reply reply;
        std::string message;
    } cases[] = {
        {"200 with a body", {200, R"({"message":"Updated"})"}, "Zotero Web API 请求失败（200）：Updated"},
        {"200 without a body", {200, ""}, "Zotero Web API 请求失败（200）。"},
        {"202", {202, "queued", "text/plain"}, "Zotero Web API 请求失败（202）：queued"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.setPatchReply(c.reply);
        try {
            notes().updateChildNote("<p>x</p>", "NOTE2345", 20, noteLibrary, FakeZoteroWebAPI::apiKey);
            ADD_FAILURE() << "updated";
        } catch (const ZoteroHTTPFailure& failure) {
            EXPECT_EQ(failure.statusCode(), c.reply.status);
            EXPECT_EQ(failure.message(), c.message);
        }
    }
}

TEST_F(ZoteroWebNotesTest, FailuresOfCreateAndFetch) {
    // A create can be answered with 200 and still fail, because the outcome is listed per object
    // under its index, here "0". An entry under unchanged does not count as created.
    const struct {
        const char* name;
        // With nullopt no create reply is preset; those rows do not create anything.
        std::optional<FakeZoteroWebAPI::Reply> createReply;
        std::function<void(const ZoteroWebNotes&)> call;
        std::string message;
    } cases[] = {
        {"create: failure of object 0",
         FakeZoteroWebAPI::Reply{
             200, R"({"failed":{"0":{"code":400,"message":"Parent item PARE2345 not found"}}})"},
         [](const auto& n) {
             (void)n.createChildNote("<p/>", "PARE2345", noteLibrary, FakeZoteroWebAPI::apiKey);
         },
         "Parent item PARE2345 not found"},
        {"create: no result for object 0",
         FakeZoteroWebAPI::Reply{200, R"({"success":{},"unchanged":{"0":"NOTE2345"}})"},
         [](const auto& n) {
             (void)n.createChildNote("<p/>", "PARE2345", noteLibrary, FakeZoteroWebAPI::apiKey);
         },
         "创建 Zotero 分析报告 Note 失败。"},
        {"fetch: no such item", std::nullopt,
         [](const auto& n) { (void)n.fetchItem("GONE2345", noteLibrary, FakeZoteroWebAPI::apiKey); },
         "Zotero Web API 请求失败（404）：Not found"},
        {"update: no such note", std::nullopt,
         [](const auto& n) {
             // Version 1 plays no part in the result, since the missing note gives 404 rather than
             // 412.
             n.updateChildNote("<p/>", "GONE2345", 1, noteLibrary, FakeZoteroWebAPI::apiKey);
         },
         "Zotero Web API 请求失败（404）：Not found"},
        {"a key that would reach another resource", std::nullopt,
         [](const auto& n) { (void)n.fetchItem("PARE2345/file", noteLibrary, FakeZoteroWebAPI::apiKey); },
         "无法构造 Zotero Web API 请求地址。"},
        {"a key of two dots", std::nullopt,
         [](const auto& n) { n.updateChildNote("<p/>", "..", 1, noteLibrary, FakeZoteroWebAPI::apiKey); },
         "无法构造 Zotero Web API 请求地址。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, so a reply from an earlier row is not left in place for a later one.
        m_fake.setCreateReply(c.createReply);
        // The fake is shared by all rows and its request list keeps growing, so the check below
        // needs the count from just before the call.
        const auto before = m_fake.apiRequests().size();
        try {
            c.call(notes());
            ADD_FAILURE() << "no failure";
        } catch (const AppError& error) {
            // The 404 rows also land here, so an HTTP failure must be catchable as AppError and
            // compare equal to one built from the message alone.
            EXPECT_EQ(error, AppError::zotero(c.message));
        }
        // Such keys must be refused before anything is sent: "PARE2345/file" would add a path
        // segment after the item, and ".." would step up out of items.
        if (c.message == "无法构造 Zotero Web API 请求地址。") {
            EXPECT_EQ(m_fake.apiRequests().size(), before);
        }
    }
}

} // namespace
} // namespace vellicor
