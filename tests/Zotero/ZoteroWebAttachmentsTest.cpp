/*
 * Uploads a cached PDF as a Zotero attachment against a fake web API and checks the requests and
 * their order: create the item, ask for authorisation, send the file to the address received,
 * register it, then copy it into local storage. The fixture prepares the PDF, the paper and the
 * parent item, and tests change the fake's replies before they call upload. An unreadable file
 * sends nothing, a refused authorisation, upload or registration must delete the new item, and a
 * failed local copy is only a warning. The last tests check the path, name, form and time helpers
 * directly.
 */
#include "Zotero/ZoteroWebAttachments.h"

#include "Domain/PaperRecord.h"
#include "Domain/ZoteroLibraryTarget.h"
#include "FakeZoteroWebAPI.h"
#include "Platform/AppError.h"
#include "Platform/Crypto.h"
#include "Platform/Json.h"
#include "Support/Fixtures.h"
#include "Support/TemporaryDirectory.h"
#include "Zotero/ZoteroHTTPFailure.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellicor {
namespace {

namespace fs = std::filesystem;
using test::FakeZoteroWebAPI;

// The group type and 169947 give the /groups/169947 prefix of the expected addresses. The target
// also carries a collection, COLL0001, which must not appear in the attachment item.
const ZoteroLibraryTarget uploadLibrary{
    ZoteroLibraryType::group, 169947, "smart_cities", true, true, "COLL0001", "Reading", 1};
// 2021-03-04 05:06:07.250 UTC.
constexpr std::int64_t uploadFileMillis = 1614834367250;

// Keeps the recorded order and returns copies, so the result stays valid when the argument is a
// temporary slice, as in the deletion check below.
std::vector<test::RecordedRequest> requestsTo(const std::vector<test::RecordedRequest>& requests,
                                              const std::string& method) {
    std::vector<test::RecordedRequest> found;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
                 [&](const auto& request) { return request.method == method; });
    return found;
}

class ZoteroWebAttachmentsTest : public test::SandboxTest {
protected:
    void SetUp() override {
        m_pdfBytes = test::readFixture("pdfs/naacl06-shinyama.pdf");
        // The folder W matches the workflowID set below; a PDF in another workflow's folder would
        // be refused by uploadPDF.
        m_pdf = writeFile("cache/W/W2741809807.pdf", m_pdfBytes);
        // Access and modification time, in that order. 1614834367 s and 250000000 ns make
        // 1614834367 * 1000 + 250 = 1614834367250, the value of uploadFileMillis.
        const struct timespec times[2] = {{1614834367, 250000000}, {1614834367, 250000000}};
        // This has to follow the writing of the file, which would otherwise set a new modification
        // time.
        ASSERT_EQ(::utimensat(AT_FDCWD, m_pdf.c_str(), times, 0), 0);
        m_paper.workflowID = "W";
        m_paper.citation.title = "Preemptive Information Extraction using Unrestricted Relation Discovery";
        m_paper.citation.url = "https://aclanthology.org/N06-1039/";
        m_paper.sourcePDFURL = "https://aclanthology.org/N06-1039.pdf";
        m_paper.cachedPDFPath = m_pdf.string();
        // Differs from the name on disk, W2741809807.pdf, so the tests can tell which one is used.
        // Its spaces and parentheses also put the form encoding to work.
        m_paper.cachedPDFFileName = "My Paper (draft).pdf";
        m_fake.putItem("PARE2345", Json{{"itemType", "journalArticle"}, {"title", m_paper.citation.title}},
                       10);
        // Sets the key the fake hands to the next item created, so the tests know the later
        // addresses and the storage folder in advance.
        m_fake.setNextKeys({"ATTA2345"});
        // Only the path is set here; SetUp does not create the folder, so the copy has to.
        m_storage = sandbox() / "Zotero" / "storage";
    }

    // Builds a new uploader on each call, backed by the same fake. A storage of nullopt means
    // there is no local Zotero. The clock is fixed at 42 ms, which shows up when a file's own time
    // cannot be read.
    ZoteroWebAttachments attachments(std::optional<fs::path> storage) const {
        return ZoteroWebAttachments(m_fake.client(std::move(storage)), PDFCacheFolder(sandbox() / "cache"),
                                    [] { return dateFromMilliseconds(42); });
    }

    // Reads m_paper at the time of the call, so a test must change the record or the fake's
    // replies first. PARE2345 is the parent item put in place by SetUp.
    ZoteroUploadedAttachmentResult upload(std::optional<fs::path> storage) const {
        return attachments(std::move(storage))
            .uploadPDF(m_pdf, m_paper, "PARE2345", uploadLibrary, FakeZoteroWebAPI::apiKey);
    }

    FakeZoteroWebAPI m_fake;
    std::string m_pdfBytes;
    fs::path m_pdf;
    fs::path m_storage;
    PaperRecord m_paper;
};

TEST_F(ZoteroWebAttachmentsTest, PDFIsAuthorisedUploadedElsewhereRegisteredAndCopiedLocally) {
    // The second field is the warning of the local copy; nullopt means that the copy succeeded.
    EXPECT_EQ(upload(m_storage), (ZoteroUploadedAttachmentResult{"ATTA2345", std::nullopt}));

    const auto api = m_fake.apiRequests();
    // Creation, authorisation and registration. The file itself goes to another host and is listed
    // by uploadRequests instead.
    ASSERT_EQ(api.size(), 3u);
    // The attachment item, under its parent, not in a collection of its own.
    EXPECT_EQ(api[0].target, "/groups/169947/items");
    EXPECT_EQ(test::recordedHeader(api[0], "Content-Type"), "application/json");
    EXPECT_EQ(test::recordedHeader(api[0], "Zotero-Write-Token")->size(), 32u);
    const auto item = Json::parse(api[0].body);
    ASSERT_EQ(item.size(), 1u);
    // The object is compared as a whole, so an extra field such as a collection list would fail
    // too. Title and filename come from the paper's recorded name, and url is the PDF's source,
    // not the article's page.
    EXPECT_EQ(item[0], (Json{{"itemType", "attachment"},
                             {"parentItem", "PARE2345"},
                             {"linkMode", "imported_url"},
                             {"title", "My Paper (draft).pdf"},
                             {"accessDate", ""},
                             {"url", "https://aclanthology.org/N06-1039.pdf"},
                             {"note", ""},
                             {"tags", Json::array()},
                             {"relations", Json::object()},
                             {"contentType", "application/pdf"},
                             {"charset", ""},
                             {"filename", "My Paper (draft).pdf"}}));

    // The authorisation.
    EXPECT_EQ(api[1].target, "/groups/169947/items/ATTA2345/file");
    EXPECT_EQ(test::recordedHeader(api[1], "Content-Type"), "application/x-www-form-urlencoded");
    // In HTTP, "*" makes a request conditional on the target having no current content, which
    // suits a first upload rather than a replacement.
    EXPECT_EQ(test::recordedHeader(api[1], "If-None-Match"), "*");
    EXPECT_EQ(test::recordedHeader(api[1], "Zotero-API-Key"), FakeZoteroWebAPI::apiKey);
    // The fields stand in key order, which allows the body to be compared as one text. Size and
    // hash are taken from the bytes SetUp wrote, and mtime is in milliseconds, not seconds.
    EXPECT_EQ(api[1].body, "contentType=application%2Fpdf&filename=My+Paper+%28draft%29.pdf&filesize=" +
                               std::to_string(m_pdfBytes.size()) + "&md5=" + md5Hex(m_pdfBytes) +
                               "&mtime=" + std::to_string(uploadFileMillis));

    // The file, to the storage host, without the key.
    const auto uploads = m_fake.uploadRequests();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(uploads[0].path, "/upload");
    EXPECT_FALSE(test::recordedHeader(uploads[0], "Zotero-API-Key"));
    EXPECT_EQ(test::recordedHeader(uploads[0], "Content-Type"),
              "multipart/form-data; boundary=---------------------------2ZTRbd1");
    // The storage service reads the form the prefix and suffix frame: the
    // file part is exactly the file.
    ASSERT_EQ(uploads[0].files.count("file"), 1u);
    EXPECT_EQ(uploads[0].files.find("file")->second.content, m_pdfBytes);
    ASSERT_EQ(uploads[0].files.count("key"), 1u);
    EXPECT_EQ(uploads[0].files.find("key")->second.content, "ATTA2345");

    // The registration.
    EXPECT_EQ(api[2].target, "/groups/169947/items/ATTA2345/file");
    EXPECT_EQ(test::recordedHeader(api[2], "If-None-Match"), "*");
    // Authorisation and registration post to the same address; the form body tells them apart. The
    // key sent here is the one from the authorisation reply.
    EXPECT_EQ(api[2].body, std::string("upload=") + FakeZoteroWebAPI::uploadKey);

    // The local copy, as the desktop application lays it out.
    EXPECT_EQ(test::readFileBytes(m_storage / "ATTA2345" / "My Paper (draft).pdf"), m_pdfBytes);
    // The item must survive a successful upload; the deletion belongs to failures alone.
    EXPECT_TRUE(m_fake.itemData("ATTA2345"));
}

TEST_F(ZoteroWebAttachmentsTest, FileTheServiceAlreadyHoldsIsNotSentAgainButStillCopied) {
    m_fake.setAuthorizationReply(FakeZoteroWebAPI::Reply{200, R"({"exists":1})"});
    EXPECT_EQ(upload(m_storage), (ZoteroUploadedAttachmentResult{"ATTA2345", std::nullopt}));
    // Creation and authorisation only: with exists at 1, the registration is left out together
    // with the upload.
    EXPECT_EQ(m_fake.apiRequests().size(), 2u);
    EXPECT_TRUE(m_fake.uploadRequests().empty());
    EXPECT_EQ(test::readFileBytes(m_storage / "ATTA2345" / "My Paper (draft).pdf"), m_pdfBytes);
}

TEST_F(ZoteroWebAttachmentsTest, LocalCopyProblemsAreWarningsOfASuccessfulUpload) {
    // No local Zotero: never a warning.
    EXPECT_EQ(upload(std::nullopt), (ZoteroUploadedAttachmentResult{"ATTA2345", std::nullopt}));

    // Storage that cannot be written.
    writeFile("Zotero/storage", "a file where the folder should be");
    // Each upload creates an item of its own, so the second one needs a new key.
    m_fake.setNextKeys({"ATTB2345"});
    // A plain file now sits where the storage folder belongs, so no subfolder can be made in it.
    // The upload still returns its key, and the reason follows the warning prefix.
    EXPECT_EQ(upload(m_storage), (ZoteroUploadedAttachmentResult{
                                     "ATTB2345", std::string(ZoteroLocalAttachmentMirror::warningPrefix) +
                                                     "路径中的某一部分不是文件夹。"}));

    // A key the service should never send names no folder.
    fs::remove(m_storage);
    // Joined to the storage folder, this key would lead from Zotero/storage up two levels to x in
    // the sandbox, the path checked at the end of the test.
    m_fake.setNextKeys({"../../x"});
    // With exists at 1 the upload ends after the authorisation and goes straight on to the local
    // copy, the step under test for the next key.
    m_fake.setAuthorizationReply(FakeZoteroWebAPI::Reply{200, R"({"exists":1})"});
    try {
        (void)upload(m_storage);
        ADD_FAILURE() << "uploaded";
    } catch (const AppError& error) {
        // It cannot even name the authorisation address.
        EXPECT_EQ(error, AppError::zotero("无法构造 Zotero Web API 请求地址。"));
    }
    // Unlike the key before it, this one can stand in an address, so the upload succeeds. The
    // local copy is stricter and refuses it, which gives a warning and no folder.
    m_fake.setNextKeys({"lower234"});
    EXPECT_EQ(upload(m_storage), (ZoteroUploadedAttachmentResult{
                                     "lower234", std::string(ZoteroLocalAttachmentMirror::warningPrefix) +
                                                     "Zotero 返回的附件标识无效。"}));
    EXPECT_FALSE(fs::exists(m_storage / "lower234"));
    EXPECT_FALSE(fs::exists(sandbox() / "x"));
}

TEST_F(ZoteroWebAttachmentsTest, FailedUploadRemovesTheAttachmentItItCreated) {
    // The fake lives through the whole loop, so each round first puts all three replies back;
    // otherwise a case that changes one of them would inherit the changes of earlier cases.
    const auto defaults = [this] {
        m_fake.setAuthorizationReply(std::nullopt);
        m_fake.setUploadStatus(201);
        m_fake.setRegistrationStatus(204);
    };
    const std::string incomplete = "Zotero 文件上传授权信息不完整。";
    // Used when the address has the wrong form: another scheme, no scheme at all, or a host with
    // characters such as braces.
    const std::string notHTTPS = "Zotero 返回的文件上传地址不是有效的 HTTPS 地址。";
    const std::string local = "无法连接到 Zotero Web API：服务器地址指向本机或内部网络，已拒绝连接。";
    const auto authorization = [](Json reply) { return FakeZoteroWebAPI::Reply{200, reply.dump()}; };
    // An empty prefix or suffix counts as given; only a reply that leaves the field out is
    // incomplete.
    const Json complete = {{"url", FakeZoteroWebAPI::uploadURL},
                           {"contentType", "application/pdf"},
                           {"prefix", ""},
                           {"suffix", ""},
                           {"uploadKey", "k"}};
    // Works on a copy, as does the next helper, so complete stays whole for the other cases.
    const auto without = [&](const char* key) {
        auto reply = complete;
        reply.erase(key);
        return reply;
    };
    const auto with = [&](const char* key, Json value) {
        auto reply = complete;
        reply[key] = std::move(value);
        return reply;
    };
    // prepare runs after the defaults are restored, so it states only what differs. uploads is the
    // number of files that must have reached the upload host: 1 if the upload or the registration
    // fails, 0 if the authorisation already stops the process.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string message;
        std::size_t uploads;
    } cases[] = {
        {"upload answered 200 instead of 201", [&] { m_fake.setUploadStatus(200); },
         "Zotero Web API 请求失败（200）。", 1},
        {"upload refused", [&] { m_fake.setUploadStatus(403); }, "Zotero Web API 请求失败（403）。", 1},
        {"registration answered 200 instead of 204", [&] { m_fake.setRegistrationStatus(200); },
         "Zotero Web API 请求失败（200）。", 1},
        {"registration refused", [&] { m_fake.setRegistrationStatus(412); },
         "Zotero Web API 请求失败（412）。", 1},
        {"authorisation refused",
         [&] {
             // The message of a JSON error reply is appended to the status, giving "（413）：File
             // would exceed quota"; the other refusals expect the status alone.
             m_fake.setAuthorizationReply(
                 FakeZoteroWebAPI::Reply{413, R"({"message":"File would exceed quota"})"});
         },
         "Zotero Web API 请求失败（413）：File would exceed quota", 0},
        {"authorisation not JSON",
         [&] {
             // The status is 200, so the failure comes from decoding the body and carries the
             // parse message without a status.
             m_fake.setAuthorizationReply(FakeZoteroWebAPI::Reply{200, "<html>"});
         },
         "解析 Zotero Web API 响应失败：未能读取数据，因为它的格式不正确。", 0},
        {"no address", [&] { m_fake.setAuthorizationReply(authorization(without("url"))); }, incomplete, 0},
        {"no content type", [&] { m_fake.setAuthorizationReply(authorization(without("contentType"))); },
         incomplete, 0},
        {"no prefix", [&] { m_fake.setAuthorizationReply(authorization(without("prefix"))); }, incomplete, 0},
        {"no suffix", [&] { m_fake.setAuthorizationReply(authorization(without("suffix"))); }, incomplete, 0},
        {"no upload key", [&] { m_fake.setAuthorizationReply(authorization(without("uploadKey"))); },
         incomplete, 0},
        {"exists other than 1 is no answer",
         [&] {
             // Only 1 means that the file is already held. With 0 the upload fields are required,
             // and this reply has none.
             m_fake.setAuthorizationReply(authorization({{"exists", 0}}));
         },
         incomplete, 0},
        {"plain http address",
         [&] {
             m_fake.setAuthorizationReply(authorization(with("url", "http://uploads.zotero.test/upload")));
         },
         notHTTPS, 0},
        {"not an address",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "uploads.zotero.test/upload"))); },
         notHTTPS, 0},
        {"another scheme",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "file:///etc/passwd"))); }, notHTTPS,
         0},
        // Refused before any connection: the address came from the reply.
        {"an address on this machine",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "https://127.0.0.1:9/upload"))); },
         local, 0},
        {"a name of this machine",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "https://LOCALHOST./upload"))); },
         local, 0},
        {"an IPv6 loopback address",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "https://[::1]/upload"))); }, local, 0},
        {"a private network",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "https://192.168.1.20/upload"))); },
         local, 0},
        {"a malformed host",
         [&] { m_fake.setAuthorizationReply(authorization(with("url", "https://up{loads}.zotero.test/u"))); },
         notHTTPS, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults();
        c.prepare();
        // The remainder keeps the key at eight characters, from FAIL0000 to FAIL0009. The eleventh
        // case starts again at FAIL0000, whose item must have been deleted by then.
        const auto key = "FAIL000" + std::to_string(round++ % 10);
        m_fake.setNextKeys({key});
        // The fake's lists grow over all rounds, so both counts are noted here and only the
        // difference is judged.
        const auto uploadsBefore = m_fake.uploadRequests().size();
        const auto apiBefore = m_fake.apiRequests().size();
        try {
            (void)upload(m_storage);
            ADD_FAILURE() << "uploaded";
        } catch (const AppError& error) {
            // HTTP refusals are expected to arrive as AppError too, so one handler serves all the
            // cases.
            EXPECT_EQ(error, AppError::zotero(c.message));
        }
        EXPECT_EQ(m_fake.uploadRequests().size() - uploadsBefore, c.uploads);
        EXPECT_FALSE(m_fake.itemData(key)) << "the attachment item was left behind";
        // Held in one variable because begin() and end() below must belong to the same list. The
        // first apiBefore entries come from SetUp or earlier rounds and are skipped.
        const auto api = m_fake.apiRequests();
        const auto deletions =
            requestsTo({api.begin() + static_cast<std::ptrdiff_t>(apiBefore), api.end()}, "DELETE");
        // Exactly one deletion is allowed, and the next line makes sure that it names the new
        // attachment and not its parent.
        ASSERT_EQ(deletions.size(), 1u);
        EXPECT_EQ(deletions[0].path, "/groups/169947/items/" + key);
        // The local copy belongs to a completed upload, so a failed one must leave no folder
        // behind.
        EXPECT_FALSE(fs::exists(m_storage / key));
    }
    // The parent item is never touched.
    EXPECT_TRUE(m_fake.itemData("PARE2345"));
}

TEST_F(ZoteroWebAttachmentsTest, UploadAddressOnTheAPIHostStillGetsNoKey) {
    // The address is valid HTTPS and passes the checks, but it points at the API's own host, where
    // a client might add the key out of habit.
    m_fake.setAuthorizationReply(
        FakeZoteroWebAPI::Reply{200, Json{{"url", "https://api.zotero.test/keys/current"},
                                          {"contentType", "application/pdf"},
                                          {"prefix", ""},
                                          {"suffix", ""},
                                          {"uploadKey", "k"}}
                                         .dump()});
    // The fake answers a request without the key with 403.
    try {
        (void)upload(m_storage);
        ADD_FAILURE() << "uploaded";
    } catch (const ZoteroHTTPFailure& failure) {
        // The narrower exception type is caught here because the status is read from it and not
        // from the message.
        EXPECT_EQ(failure.statusCode(), 403);
    }
    const auto api = m_fake.apiRequests();
    const auto posts = requestsTo(api, "POST");
    // Creation, authorisation and the file itself, which appears among the API requests because of
    // its host. Filtering by POST leaves out a deletion that may follow.
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[2].path, "/keys/current");
    EXPECT_FALSE(test::recordedHeader(posts[2], "Zotero-API-Key"));
}

TEST_F(ZoteroWebAttachmentsTest, UnreadableFileSendsNothing) {
    // The last two files exist and can be read; it is their place that rules them out. One lies
    // outside the cache, the other in the folder of workflow X while the paper belongs to W.
    const struct {
        const char* name;
        fs::path file;
        std::string message;
    } cases[] = {
        {"deleted", sandbox() / "cache" / "W" / "gone.pdf", "无法读取缓存的 PDF 文件：文件或文件夹不存在。"},
        {"a folder", sandbox() / "cache" / "W" / "folder.pdf",
         "无法读取缓存的 PDF 文件：路径指向的是文件夹，而不是文件。"},
        {"a file outside the cache folder", writeFile("Documents/secret.pdf", "%PDF-1.4"),
         "本地 PDF 不在 Mosswick 的 PDF 缓存文件夹中，未上传。"},
        {"a file of another workflow", writeFile("cache/X/other.pdf", "%PDF-1.4"),
         "本地 PDF 不在 Mosswick 的 PDF 缓存文件夹中，未上传。"},
    };
    // The table holds only the path. The folder must exist before the loop, or this case would
    // fail as a file that is not there.
    fs::create_directories(sandbox() / "cache" / "W" / "folder.pdf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)attachments(m_storage).uploadPDF(c.file, m_paper, "PARE2345", uploadLibrary,
                                                   FakeZoteroWebAPI::apiKey);
            ADD_FAILURE() << "uploaded";
        } catch (const AppError& error) {
            EXPECT_EQ(error, AppError::zotero(c.message));
        }
    }
    // Not even the attachment item was created: the file is checked before the first request, so
    // there is nothing to delete.
    EXPECT_TRUE(m_fake.apiRequests().empty());
}

TEST_F(ZoteroWebAttachmentsTest, CachedFileNameAndAddressOfTheAttachment) {
    // The cached file itself.
    auto paper = m_paper;
    const auto uploader = attachments(std::nullopt);
    EXPECT_EQ(uploader.cachedPDFFilePath(paper), m_pdf);
    // Spaces and line breaks around a stored path are trimmed before it is used.
    paper.cachedPDFPath = "  " + m_pdf.string() + "\n";
    EXPECT_EQ(uploader.cachedPDFFilePath(paper), m_pdf);
    // Stored paths are outside data: only a file of the paper's own folder counts.
    const auto elsewhere = writeFile("Documents/secret.pdf", "%PDF-1.4");
    const auto otherWorkflow = writeFile("cache/X/other.pdf", "%PDF-1.4");
    // The path with ".." begins in the paper's folder but ends at Documents/secret.pdf, which
    // exists, so comparing the start of the text would not be enough. The relative path is refused
    // although it would name the right PDF if read from the cache folder.
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(), std::optional<std::string>(" "),
          std::optional((sandbox() / "cache" / "W" / "deleted.pdf").string()),
          std::optional((sandbox() / "cache" / "W").string()), std::optional(elsewhere.string()),
          std::optional(otherWorkflow.string()),
          std::optional((sandbox() / "cache" / "W" / ".." / ".." / "Documents" / "secret.pdf").string()),
          std::optional<std::string>("W/W2741809807.pdf")}) {
        SCOPED_TRACE(path.value_or("(none)"));
        paper.cachedPDFPath = path;
        EXPECT_EQ(uploader.cachedPDFFilePath(paper), std::nullopt);
    }

    // Its name.
    const struct {
        std::optional<std::string> cachedName;
        fs::path file;
        std::string expected;
    } names[] = {
        {"report.pdf", "/cache/W1.pdf", "report.pdf"},
        {" /old/cache/report.pdf ", "/cache/W1.pdf", "report.pdf"},
        {std::nullopt, "/cache/W1.pdf", "W1.pdf"},
        {"  ", "/cache/W1.pdf", "W1.pdf"},
        {std::nullopt, "/cache/", "full-text.pdf"},
        {"..", "/cache/W1.pdf", "full-text.pdf"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.expected);
        paper.cachedPDFFileName = n.cachedName;
        EXPECT_EQ(ZoteroWebAttachments::resolvedPDFFileName(paper, n.file), n.expected);
    }

    // Its address: the PDF's source, else the article.
    m_fake.setAuthorizationReply(FakeZoteroWebAPI::Reply{200, R"({"exists":1})"});
    // A source of only white space counts as none, so the article's address is taken instead.
    m_paper.sourcePDFURL = " \n";
    (void)upload(std::nullopt);
    // Index 0 is the creation of the item: the path and name checks above send no requests.
    EXPECT_EQ(Json::parse(m_fake.apiRequests()[0].body)[0]["url"], "https://aclanthology.org/N06-1039/");
}

TEST_F(ZoteroWebAttachmentsTest, FormFieldsAndModificationTime) {
    // The map sorts its keys by byte, so "A" comes before "a b" and "b". A space becomes "+",
    // while "*", "-", "." and "_" stay as they are. Other characters are written as one %XX per
    // UTF-8 byte: "报" gives %E6%8A%A5 and "~" gives %7E.
    const struct {
        std::map<std::string, std::string> fields;
        std::string expected;
    } cases[] = {
        {{{"filename", "My Paper (draft).pdf"}, {"contentType", "application/pdf"}},
         "contentType=application%2Fpdf&filename=My+Paper+%28draft%29.pdf"},
        {{{"filename", "报告~a+b&c=d*-._.pdf"}}, "filename=%E6%8A%A5%E5%91%8A%7Ea%2Bb%26c%3Dd*-._.pdf"},
        {{{"upload", "a28b5f0e"}}, "upload=a28b5f0e"},
        {{{"b", "2"}, {"a b", "1"}, {"A", "0"}}, "A=0&a+b=1&b=2"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ZoteroWebAttachments::formData(c.fields), c.expected);
    }

    const auto uploads = attachments(std::nullopt);
    // The 250 ms set in SetUp must survive; rounding to whole seconds would give 1614834367000.
    EXPECT_EQ(uploads.fileModificationTimeMillis(m_pdf), uploadFileMillis);
    // There is no file to ask, so the time comes from the fixed clock passed in by attachments.
    EXPECT_EQ(uploads.fileModificationTimeMillis(sandbox() / "gone.pdf"), 42);
}

} // namespace
} // namespace vellicor
