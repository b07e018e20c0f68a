/*
 * Tests the client that saves papers into a running Zotero through its local connector, against a
 * loopback server that records what it receives. The fixture gives each endpoint a successful
 * default answer; a test replaces those it cares about with answer(), calls savePaper or
 * currentSaveTarget, then checks the result and the recorded requests. The flow under test reads
 * the selected collection unless a target is given, saves the item, moves the session to a given
 * target and uploads the cached PDF. The tests also pin which failures abort the save and which
 * only change the attachment outcome.
 */
#include "Zotero/ZoteroConnectorClient.h"

#include "Domain/DailyReport.h"
#include "Domain/PaperRecord.h"
#include "Platform/AppError.h"
#include "Platform/HttpClient.h"
#include "Platform/Json.h"
#include "Support/LoopbackServer.h"
#include "Support/TemporaryDirectory.h"
#include "Support/ThrownError.h"
#include "Zotero/ZoteroAttachmentMetadata.h"
#include "Zotero/ZoteroHTTPFailure.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace vellicor {
namespace {

// The constructor is implicit, so tables can write {500, "..."}; its defaults make it
// default-constructible, which m_answers[name] requires.
struct ConnectorAnswer {
    ConnectorAnswer(int status = 201, std::string body = {}, std::string contentType = "application/json")
        : status(status)
        , body(std::move(body))
        , contentType(std::move(contentType)) {}
    int status;
    std::string body;
    std::string contentType;
};

// The collection id 7 in library 1 becomes the target "C7" in the tests; the prefix "C" marks a
// collection and "L" a library root, as in the target list here.
const std::string selectedCollection =
    R"({"libraryID":1,"libraryName":"我的文库","libraryEditable":true,"editable":true,"id":7,"name":"Reading",)"
    R"("targets":[{"id":"L1","name":"我的文库","filesEditable":true,"level":0},)"
    R"({"id":"C7","name":"Reading","filesEditable":true,"level":1}]})";

// A fake of the connector Zotero serves on 127.0.0.1:23119.
class ZoteroConnectorClientTest : public test::SandboxTest {
protected:
    // The handlers look up their answer at request time, so a test can change it while the server
    // runs. They run on the server's threads, hence the lock, held until the content is set
    // because the answer is a reference into the map. The name is captured by value, since the
    // loop variable is gone by then.
    void SetUp() override {
        for (const auto* endpoint :
             {"getSelectedCollection", "saveItems", "updateSession", "saveAttachment"}) {
            const std::string name = endpoint;
            m_server.server().Post("/connector/" + name,
                                   [this, name](const httplib::Request&, httplib::Response& response) {
                                       const std::lock_guard lock(m_mutex);
                                       const auto& answer = m_answers[name];
                                       response.status = answer.status;
                                       response.set_content(answer.body, answer.contentType);
                                   });
        }
        answer("getSelectedCollection", {200, selectedCollection});
        answer("saveItems", {201, ""});
        answer("updateSession", {200, R"({})"});
        answer("saveAttachment", {201, ""});
        m_server.start();
    }

    // The session ID is fixed so that expected requests can spell it out. The cache folder is the
    // one paper() writes its PDF into, which makes that file acceptable for upload. A test passes
    // a base only to point the client at another server.
    ZoteroConnectorClient client(std::string base = {}) const {
        if (base.empty()) {
            base = m_server.baseURL() + "/";
        }
        return ZoteroConnectorClient(test::makeTestHttpClient(), PDFCacheFolder(sandbox() / "cache"),
                                     std::move(base),
                                     [] { return std::string("5C1A2E33-6F0B-4E55-9D21-8A7B0C9D1E2F"); });
    }

    // Stays in force for later requests in the same test, so a loop over cases has to set it again
    // or restore it.
    void answer(const std::string& endpoint, ConnectorAnswer answer) {
        const std::lock_guard lock(m_mutex);
        m_answers[endpoint] = std::move(answer);
    }

    // Lists the paths in the order recorded since the test began; nothing clears them between
    // cases.
    std::vector<std::string> endpoints() const {
        std::vector<std::string> paths;
        for (const auto& request : m_server.requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }

    // Returns the first request to this path, so it suits tests that send one there. ADD_FAILURE
    // does not stop the test, hence the empty record returned after it.
    test::RecordedRequest request(const std::string& path) const {
        for (const auto& recorded : m_server.requests()) {
            if (recorded.path == path) {
                return recorded;
            }
        }
        ADD_FAILURE() << "no request to " << path;
        return {};
    }

    // The id 42 comes back as the string "42" in the saved item and as the attachment's
    // parentItemID. The file sits under the folder named after workflowID, which the client
    // requires.
    PaperRecord paper(bool withPDF = true) const {
        PaperRecord value;
        value.id = 42;
        value.workflowID = "W";
        value.citation.title = "Urban heat";
        value.citation.authors = "Jane Doe";
        value.issn = "2731-9997";
        value.citation.url = "https://doi.org/10.1/x";
        value.abstract = "Roofs.";
        if (withPDF) {
            // The spaces around the path make the default upload depend on the client trimming it.
            value.cachedPDFPath = " " + writeFile("cache/W/42.pdf", "%PDF-1.4 fake").string() + " ";
            value.cachedPDFFileName = "Urban heat.pdf";
            value.sourcePDFURL = "https://publisher.example/42.pdf";
        }
        return value;
    }

    static std::vector<DailyReport> reports() {
        DailyReport report;
        report.title = "日报";
        report.reportDate = "2024-05-01";
        report.markdown = "# 摘要";
        return {report};
    }

    test::LoopbackServer m_server;

private:
    std::mutex m_mutex;
    std::map<std::string, ConnectorAnswer> m_answers; // guarded by m_mutex
};

// Covers the whole path without a given target: selection, item, then attachment. updateSession
// must not appear, because the item already lands in the selected collection.
TEST_F(ZoteroConnectorClientTest, SaveWithoutTargetReadsTheSelectionAndUploadsThePDF) {
    const auto result = client().savePaper(paper(), std::nullopt, reports());

    EXPECT_EQ(result, (ZoteroSaveResult{"5C1A2E33-6F0B-4E55-9D21-8A7B0C9D1E2F",
                                        {"C7", "Reading", "我的文库"},
                                        ZoteroAttachmentSaveOutcome::attached(),
                                        true}));
    EXPECT_EQ(result.target.displayName(), "我的文库 / Reading");
    EXPECT_EQ(endpoints(), (std::vector<std::string>{"/connector/getSelectedCollection",
                                                     "/connector/saveItems", "/connector/saveAttachment"}));

    const auto selection = request("/connector/getSelectedCollection");
    EXPECT_EQ(selection.headers.find("Content-Type")->second, "application/json");
    // The client asks Zotero to move to a readable library if the selected one is not.
    EXPECT_EQ(parseJSON(selection.body), (Json{{"switchToReadableLibrary", true}}));

    const auto saveItems = request("/connector/saveItems");
    EXPECT_EQ(saveItems.headers.find("Content-Type")->second, "application/json");
    // The author "Jane Doe" is split into first and last name, and the report travels as a child
    // note whose Markdown stays unrendered inside a pre element. The item id "42" is what the
    // later upload refers to.
    const Json expectedItems = {
        {"sessionID", "5C1A2E33-6F0B-4E55-9D21-8A7B0C9D1E2F"},
        {"uri", "https://doi.org/10.1/x"},
        {"items",
         {{{"id", "42"},
           {"itemType", "journalArticle"},
           {"title", "Urban heat"},
           {"creators", {{{"firstName", "Jane"}, {"lastName", "Doe"}, {"creatorType", "author"}}}},
           {"ISSN", "2731-9997"},
           {"url", "https://doi.org/10.1/x"},
           {"abstractNote", "Roofs."},
           {"notes",
            {{{"note",
               "<h1>关联分析报告</h1>\n<p>以下内容保留 Markdown 原文，便于在 Zotero 中继续查看和复制。</p>\n"
               "<h2>日报</h2>\n<p>报告日期：2024-05-01</p>\n<pre># 摘要</pre>"}}}}}}}};
    EXPECT_EQ(parseJSON(saveItems.body), expectedItems);

    const auto upload = request("/connector/saveAttachment");
    EXPECT_EQ(upload.headers.find("Content-Type")->second, "application/pdf");
    EXPECT_EQ(upload.body, "%PDF-1.4 fake");
    // The request body is the bare PDF, so the session, parent item, title and source address
    // travel as JSON in a header.
    EXPECT_EQ(parseJSON(upload.headers.find("X-Metadata")->second),
              (Json{{"sessionID", "5C1A2E33-6F0B-4E55-9D21-8A7B0C9D1E2F"},
                    {"parentItemID", "42"},
                    {"title", "Urban heat.pdf"},
                    {"url", "https://publisher.example/42.pdf"}}));
}

// With a target given the selection is never read. The item is saved first and updateSession then
// moves that session to "C9"; without a cached path no upload follows.
TEST_F(ZoteroConnectorClientTest, SaveWithTargetMovesTheSessionThere) {
    const ZoteroSaveTarget target{"C9", "Archive", "Group"};
    auto withoutPDF = paper(false);
    const auto result = client().savePaper(withoutPDF, target, {});

    EXPECT_EQ(result.target, target);
    EXPECT_EQ(result.attachmentOutcome, ZoteroAttachmentSaveOutcome::unavailable());
    EXPECT_FALSE(result.includedReportNote);
    EXPECT_EQ(endpoints(), (std::vector<std::string>{"/connector/saveItems", "/connector/updateSession"}));
    EXPECT_EQ(parseJSON(request("/connector/updateSession").body),
              (Json{{"sessionID", "5C1A2E33-6F0B-4E55-9D21-8A7B0C9D1E2F"}, {"target", "C9"}, {"tags", ""}}));
    // Without reports the field is absent, not an empty list.
    EXPECT_FALSE(parseJSON(request("/connector/saveItems").body)->at("items")[0].contains("notes"));
}

// Without an id the target is the library root: libraryID 1 gives "L1". With one it is the
// collection, so id 70 gives "C70" whatever the library's number. A missing or blank name falls
// back to the library name, and displayName() then shows that name once. A usable name keeps its
// spaces, which is why the last case expects two spaces after the slash.
TEST_F(ZoteroConnectorClientTest, SelectionBecomesTheTarget) {
    const struct {
        const char* name;
        std::string selection;
        ZoteroSaveTarget expected;
        std::string displayName;
    } cases[] = {
        {"library root",
         R"({"libraryID":1,"libraryName":"我的文库"})",
         {"L1", "我的文库", "我的文库"},
         "我的文库"},
        {"collection with a blank name",
         R"({"libraryID":1,"libraryName":"Lib","id":7,"name":" \n"})",
         {"C7", "Lib", "Lib"},
         "Lib"},
        {"collection without a name",
         R"({"libraryID":1,"libraryName":"Lib","id":7})",
         {"C7", "Lib", "Lib"},
         "Lib"},
        {"collection",
         R"({"libraryID":12,"libraryName":"Lib","id":70,"name":" Reading "})",
         {"C70", " Reading ", "Lib"},
         "Lib /  Reading "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer("getSelectedCollection", {200, c.selection});
        const auto target = client().currentSaveTarget();
        EXPECT_EQ(target, c.expected);
        EXPECT_EQ(target.displayName(), c.displayName);
    }
}

// Once the item is saved, trouble with the PDF must not fail the save: each case returns normally,
// with the reason in the attachment outcome. The first seven cases stop before any upload, the
// others depend on the connector's reply. Only 201 counts as stored; 200 means the target takes no
// files, and other statuses, even 202, are reported as failures.
TEST_F(ZoteroConnectorClientTest, AttachmentOutcomes) {
    const ZoteroSaveTarget target{"L1", "Lib", "Lib"};
    const auto outsideCache =
        ZoteroAttachmentSaveOutcome::skipped("本地缓存 PDF 不在 Mosswick 的 PDF 缓存文件夹中，未上传。");
    const struct {
        const char* name;
        // Alters a fresh paper() whose PDF would otherwise be uploaded, so the case differs in
        // this one respect.
        std::function<void(PaperRecord&)> change;
        ConnectorAnswer upload;
        ZoteroAttachmentSaveOutcome expected;
        // Whether a request reached saveAttachment. The outcome alone does not prove that a
        // refused file was never sent.
        bool uploaded;
    } cases[] = {
        {"no cached path",
         [](PaperRecord& p) { p.cachedPDFPath.reset(); },
         {201, ""},
         ZoteroAttachmentSaveOutcome::unavailable(),
         false},
        {"a path of spaces",
         [](PaperRecord& p) { p.cachedPDFPath = "  "; },
         {201, ""},
         ZoteroAttachmentSaveOutcome::unavailable(),
         false},
        {"the file was deleted",
         [this](PaperRecord& p) { p.cachedPDFPath = (sandbox() / "cache" / "W" / "gone.pdf").string(); },
         {201, ""},
         ZoteroAttachmentSaveOutcome::skipped("未找到当前文献关联的本地缓存 PDF。"),
         false},
        {"a stored path outside the cache folder",
         [this](PaperRecord& p) { p.cachedPDFPath = writeFile("Documents/secret.pdf", "%PDF-1.4").string(); },
         {201, ""},
         outsideCache,
         false},
        {"a stored path into another workflow's folder",
         [this](PaperRecord& p) { p.cachedPDFPath = writeFile("cache/X/42.pdf", "%PDF-1.4").string(); },
         {201, ""},
         outsideCache,
         false},
        {"a stored path climbing out of the folder",
         [this](PaperRecord& p) {
             // The file really exists, so the expected outcome can only come from its location; a
             // missing file has a different message.
             writeFile("Documents/secret.pdf", "%PDF-1.4");
             // The text of this path begins with the permitted folder, but the ".." parts lead out
             // of it. Comparing the unresolved path by prefix would accept it.
             p.cachedPDFPath =
                 (sandbox() / "cache" / "W" / ".." / ".." / "Documents" / "secret.pdf").string();
         },
         {201, ""},
         outsideCache,
         false},
        {"a relative stored path",
         [](PaperRecord& p) { p.cachedPDFPath = "W/42.pdf"; },
         {201, ""},
         outsideCache,
         false},
        {"refused with an empty body",
         [](PaperRecord&) {},
         {200, ""},
         ZoteroAttachmentSaveOutcome::skipped("当前 Zotero 目标不允许写入附件文件。"),
         true},
        {"refused with a reason",
         [](PaperRecord&) {},
         {200, "  Files cannot be saved here \n", "text/plain"},
         ZoteroAttachmentSaveOutcome::skipped("Files cannot be saved here"),
         true},
        {"failed after the item was saved",
         [](PaperRecord&) {},
         {500, R"({"error":"disk full"})"},
         ZoteroAttachmentSaveOutcome::skipped("Zotero 请求失败（500）：disk full"),
         true},
        {"another success status",
         [](PaperRecord&) {},
         {202, ""},
         ZoteroAttachmentSaveOutcome::skipped("Zotero 请求失败（202）。"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = paper();
        c.change(value);
        answer("saveAttachment", c.upload);
        // Requests pile up across the cases, so only those recorded after this point belong to the
        // current one.
        const auto before = m_server.requests().size();
        const auto result = client().savePaper(value, target, reports());
        EXPECT_EQ(result.attachmentOutcome, c.expected);
        EXPECT_TRUE(result.includedReportNote);
        const auto after = endpoints();
        const bool uploaded = std::find(after.begin() + static_cast<std::ptrdiff_t>(before), after.end(),
                                        "/connector/saveAttachment") != after.end();
        EXPECT_EQ(uploaded, c.uploaded);
    }
}

// A blank file name falls back to "Full Text PDF", and an empty PDF address to the paper's own
// URL. The second half checks that the metadata can be sent as an HTTP header value whatever the
// title holds.
TEST_F(ZoteroConnectorClientTest, AttachmentMetadataFallbacksAndEscaping) {
    auto value = paper();
    value.cachedPDFFileName = " ";
    value.sourcePDFURL = "";
    (void)client().savePaper(value, ZoteroSaveTarget{"L1", "Lib", "Lib"}, {});
    EXPECT_EQ(parseJSON(request("/connector/saveAttachment").headers.find("X-Metadata")->second),
              (Json{{"sessionID", "5C1A2E33-6F0B-4E55-9D21-8A7B0C9D1E2F"},
                    {"parentItemID", "42"},
                    {"title", "Full Text PDF"},
                    {"url", "https://doi.org/10.1/x"}}));

    // A line break would end the header and start another, so the title tries to add one, along
    // with a DEL character and text beyond ASCII.
    const ZoteroAttachmentMetadata hostile{"S", "42", "城市\r\nX-Injected: 1\x7F 😀",
                                           "https://a.example/?q=\"x\""};
    const auto header = hostile.jsonString();
    EXPECT_EQ(header.find_first_of("\r\n\x7F"), std::string::npos);
    EXPECT_TRUE(std::all_of(header.begin(), header.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // Parsing gives back the same values, so the characters were escaped in the JSON and not
    // dropped.
    EXPECT_EQ(parseJSON(header), toJSON(hostile));
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. Such a title cannot be
    // encoded, and the result is an empty object instead of an exception.
    EXPECT_EQ((ZoteroAttachmentMetadata{"S", "42", "\xC3\x28", "u"}.jsonString()), "{}");
}

// A failing selection or saveItems aborts the save with an error, unlike a failing attachment. The
// message prefers the JSON "error" text, then the body, both trimmed, and with an empty body gives
// the status alone. Long texts are cut to 999 characters and an ellipsis, 1000 in all. A success
// status with an unreadable body is a failure too, although saveItems may answer 201 with no body
// at all.
TEST_F(ZoteroConnectorClientTest, RefusedAndUnreadableReplies) {
    const struct {
        const char* name;
        std::string endpoint;
        ConnectorAnswer reply;
        std::string expected;
        // Rows with 0 received a success status but could not be read, so their error carries no
        // HTTP status.
        int status; // 0: no status
    } cases[] = {
        {"error text, trimmed",
         "saveItems",
         {500, R"({"error":" Save failed "})"},
         "Zotero 请求失败（500）：Save failed",
         500},
        {"a long error text is quoted in part",
         "saveItems",
         {500, R"({"error":")" + std::string(4000, 'e') + R"("})"},
         "Zotero 请求失败（500）：" + std::string(999, 'e') + "…",
         500},
        {"a long body is quoted in part",
         "saveItems",
         {502, std::string(100'000, 'b'), "text/plain"},
         "Zotero 请求失败（502）：" + std::string(999, 'b') + "…",
         502},
        {"empty body", "saveItems", {404, ""}, "Zotero 请求失败（404）。", 404},
        {"plain text trimmed",
         "getSelectedCollection",
         {503, "\n busy \n", "text/plain"},
         "Zotero 请求失败（503）：busy",
         503},
        {"a blank error uses the body",
         "saveItems",
         {400, R"({"error":"  "})"},
         R"(Zotero 请求失败（400）：{"error":"  "})",
         400},
        {"not JSON",
         "saveItems",
         {201, "<html>ok</html>", "text/html"},
         "解析 Zotero 响应失败：未能读取数据，因为它的格式不正确。",
         0},
        {"selection without a library name",
         "getSelectedCollection",
         {200, R"({"libraryID":1})"},
         "解析 Zotero 响应失败：未能读取数据，因为它的格式不正确。",
         0},
        {"selection with a mistyped target list",
         "getSelectedCollection",
         {200, R"({"libraryID":1,"libraryName":"L","targets":[{"id":1}]})"},
         "解析 Zotero 响应失败：未能读取数据，因为它的格式不正确。",
         0},
        {"selection nested too deep",
         "getSelectedCollection",
         {200, std::string(100'000, '[')},
         "解析 Zotero 响应失败：未能读取数据，因为它的格式不正确。",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.endpoint, c.reply);
        // No target is given, so the client reads the selection before it saves and rows for
        // either endpoint are reached.
        try {
            (void)client().savePaper(paper(), std::nullopt, {});
            ADD_FAILURE() << "no failure";
        } catch (const ZoteroHTTPFailure& failure) {
            // The message is compared as an AppError in both handlers; this one also checks the
            // status. A plain AppError passes only for rows that expect none.
            EXPECT_EQ(failure, AppError::zotero(c.expected));
            EXPECT_EQ(failure.statusCode(), c.status);
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::zotero(c.expected));
            EXPECT_EQ(c.status, 0);
        }
        // Puts the default back, or the next case could fail at this endpoint before reaching its
        // own. The two endpoints differ in their success answer.
        answer(c.endpoint, c.endpoint == "saveItems" ? ConnectorAnswer{201, ""}
                                                     : ConnectorAnswer{200, selectedCollection});
    }
}

// The title holds a broken UTF-8 sequence. The request has to be encoded before anything is sent,
// so the error leaves Zotero untouched: the server records no request, not even an item with a
// repaired title.
TEST_F(ZoteroConnectorClientTest, PaperThatCannotBeEncodedIsNeverSentAsSomethingElse) {
    auto broken = paper();
    broken.citation.title = "Urban \xC3\x28 heat";
    const auto error = test::thrownAppError([&] {
        (void)client().savePaper(broken, ZoteroSaveTarget{"L1", "Lib", "Lib"}, reports());
    });
    EXPECT_EQ(error, AppError::zotero("无法编码 Zotero 请求内容。"));
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ZoteroConnectorClientTest, ZoteroNotRunningFailsBeforeAnythingIsSaved) {
    // Starting and stopping a server yields a local address that was just in use and where nothing
    // listens any more, so the connection is refused. The address is read before the stop.
    test::LoopbackServer closed;
    closed.start();
    const auto base = closed.baseURL() + "/";
    closed.stop();
    const auto error =
        test::thrownAppError([&] { (void)client(base).savePaper(paper(), std::nullopt, reports()); });
    EXPECT_EQ(error, AppError::zotero("无法连接到本地 Zotero。请确认 Zotero 已启动：无法连接到服务器。"));
}

} // namespace
} // namespace vellicor
