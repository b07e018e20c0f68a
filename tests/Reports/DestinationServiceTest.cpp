/*
 * Delivers small sample reports through DestinationService and compares both the outcome and the
 * side effects for PDF, Markdown, printer and Notion outputs. The fixture joins a real database,
 * credential service and renderer with a fake keyring, fake print commands and a fake Notion API.
 * Each call to service() builds a new service from the fixture's current parts, so a part that a
 * test replaces takes effect at the next delivery. Refusals and failures are expected back as
 * outcomes with a message, not as exceptions.
 */
#include "Reports/DestinationService.h"

#include "Domain/DailyReport.h"
#include "Domain/NotionOutputSettings.h"
#include "Domain/OutputConfig.h"
#include "Domain/PrinterOutputSettings.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"
#include "Reports/RenderService.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/SharedCredentialService.h"
#include "Support/InMemorySecretStore.h"
#include "Support/TemporaryDirectory.h"

#include "FakeNotionAPI.h"
#include "ReportPDFWarmUp.h"
#include "SampleReports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vellicor {

// GoogleTest finds this overload through the namespace of its argument, so it must stay outside
// destination_test. A failed comparison then prints readable JSON.
void PrintTo(const DeliveryOutcome& outcome, std::ostream* stream) {
    *stream << encodeJSON(outcome);
}

namespace destination_test {

namespace fs = std::filesystem;
using test::FakeNotionAPI;

// The variable exists so that the call runs during static initialization, before the tests start.
// GoogleTest takes ownership of the environment, so it must not be deleted here.
const auto* const destinationPDFWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

// An empty journal catalogue, so the database has a source to work with and nothing to import. The
// payload repeats the value that fingerprint() returns.
class NoJournals final : public JournalCatalogSource {
public:
    std::string fingerprint() const override { return "none"; }
    JournalCatalogSeedPayload load() const override { return {{}, "none", 0}; }
};

// The same for topics: no entries, and one fixed fingerprint in both methods.
class NoTopics final : public TopicCatalogSource {
public:
    std::string fingerprint() const override { return "none"; }
    TopicCatalogSeedPayload load() const override { return {{}, "none", 0}; }
};

OutputConfig output(OutputKind kind, Json settings, bool enabled = true) {
    OutputConfig config;
    config.id = "output-1";
    config.workflowID = "default";
    config.kind = kind;
    config.enabled = enabled;
    // A JSON string is stored as raw settings text, and any other value is encoded first. So
    // Json("not json") ends up as plain not json without quotes, which lets a test hand over
    // unreadable settings, while an object is stored as its JSON.
    config.configJSON = settings.is_string() ? settings.get<std::string>() : encodeJSON(settings);
    return config;
}

OutputConfig folderOutput(OutputKind kind, const fs::path& folder) {
    return output(kind, Json{{"directoryPath", folder.string()}});
}

OutputConfig notionOutput(const std::string& databaseID, const std::string& targetName = "",
                          std::optional<std::string> targetURL = std::nullopt) {
    NotionOutputSettings settings;
    settings.databaseID = databaseID;
    settings.targetName = targetName;
    settings.targetURL = std::move(targetURL);
    // The settings are already encoded, and wrapping them as a JSON string makes output() store
    // them unchanged.
    return output(OutputKind::notion, Json(encodeJSON(settings)));
}

// Expected failures carry the complete message and no PDF path, so comparing whole outcomes also
// shows that no path was reported.
DeliveryOutcome failed(OutputKind kind, std::string detail) {
    return {kind, DeliveryStatus::failed, std::move(detail), std::nullopt};
}

// The path is passed for PDF files only; the other kinds leave it empty.
DeliveryOutcome succeeded(OutputKind kind, std::string detail,
                          std::optional<std::string> pdfPath = std::nullopt) {
    return {kind, DeliveryStatus::succeeded, std::move(detail), std::move(pdfPath)};
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Folder iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// A delivery service over a real database and credential service (an
// in-memory keyring), the report renderer with the test brand images, fake
// CUPS tools that note their arguments, and the Notion fake.
class DestinationServiceTest : public test::SandboxTest {
protected:
    // The steps build on each other: the folder comes before the database whose file lies in it,
    // and the database before the credential service that works on it. The print tools come last
    // and create the render service.
    void SetUp() override {
        AppPaths paths;
        paths.appSupportDirectory = sandbox() / "app";
        paths.databasePath = paths.appSupportDirectory / "app.db";
        paths.reportsDirectory = defaultFolder();
        paths.paperPDFCacheDirectory = paths.appSupportDirectory / "PaperPDFCache";
        fs::create_directories(paths.appSupportDirectory);
        m_database = std::make_shared<AppDatabase>(
            paths, CatalogSources{std::make_shared<NoJournals>(), std::make_shared<NoTopics>()});
        m_store = std::make_shared<test::InMemorySecretStore>();
        m_credentials = std::make_shared<SharedCredentialService>(
            sharedPart(m_database, &AppDatabase::sharedCredentials), m_store);
        // Every test starts with the token that the fake API accepts, so a test of a missing or
        // wrong token has to remove or replace it.
        m_credentials->saveSecret(FakeNotionAPI::token, SharedCredentialKind::notionToken());
        // This lp writes its arguments to lp-args, one per line, and then answers like a
        // successful print. Whether that file exists tells whether lp ran at all.
        useLp("printf '%s\\n' \"$@\" > '" + (sandbox() / "lp-args").string() +
              "'\necho 'request id is Office_Laser-1 (1 file(s))'");
    }

    // Replaces the fake lp with this script body; lpstat lists Office_Laser.
    void useLp(const std::string& body) {
        PrintToolSettings tools;
        tools.lpPath = writeFile("tools/lp", "#!/bin/sh\n" + body + "\n");
        tools.lpstatPath = writeFile("tools/lpstat", "#!/bin/sh\nprintf 'Office_Laser\\n'\n");
        // The scripts are started as programs, so they need the execute permission.
        fs::permissions(tools.lpPath, fs::perms::owner_all);
        fs::permissions(tools.lpstatPath, fs::perms::owner_all);
        // The render service is given its tools when it is built, so changing lp means building a
        // new one. The fixed identifier makes the name of the print file predictable.
        m_render = std::make_shared<RenderService>(
            ReportPDFRenderer({}, {}, BrandAssetBundle(ResourceLocator({VELLICOR_TEST_RESOURCES_DIR}))),
            tools, sandbox() / "print", [] { return std::string("0C6F2C3E-6E0B-4C43-9B1D-2A8D1C7B5E90"); },
            RenderService::PrinterNamesFunction{});
    }

    // A credential service with nothing cached, as after a restart.
    void renewCredentialService() {
        // The store is kept, so secrets saved earlier can still be loaded from it.
        m_credentials = std::make_shared<SharedCredentialService>(
            sharedPart(m_database, &AppDatabase::sharedCredentials), m_store);
    }

    DestinationService service() const {
        return DestinationService(m_render, m_credentials, m_fake.clientWithoutLogo(), defaultFolder());
    }

    // Only names the folder and does not create it; a delivery that falls back to it has to do
    // that.
    fs::path defaultFolder() const { return sandbox() / "Documents" / "Vellicor Reports"; }
    std::string lpArguments() const {
        // The fixed text tells "lp never ran" from "lp ran without arguments", which would give an
        // almost empty file.
        return fs::exists(sandbox() / "lp-args") ? test::readFileBytes(sandbox() / "lp-args") : "(not run)";
    }

    // A small report: one paper, so drawing its PDF is quick.
    static DailyReport report() { return test::sampleReport(1); }

    FakeNotionAPI m_fake;
    std::shared_ptr<AppDatabase> m_database;
    // The fixture holds the store next to the credential service, so a test can count loads, make
    // them fail, or place an item without the service knowing.
    std::shared_ptr<test::InMemorySecretStore> m_store;
    std::shared_ptr<SharedCredentialService> m_credentials;
    // Replaced by each call to useLp.
    std::shared_ptr<RenderService> m_render;
};

TEST_F(DestinationServiceTest, DisabledOutputsTouchNothing) {
    const auto folder = sandbox() / "out";
    // SetUp has already worked with the store, so the test compares with this count and not with
    // zero.
    const auto loadsBefore = m_store->loadCount();
    for (const auto kind : {OutputKind::pdf, OutputKind::markdown, OutputKind::printer, OutputKind::notion}) {
        SCOPED_TRACE(toJSON(kind).dump());
        // The folder and the data source given here would work if the output were enabled, so the
        // refusal comes from the flag alone.
        auto config = kind == OutputKind::notion ? notionOutput(FakeNotionAPI::dataSourceID)
                                                 : folderOutput(kind, folder);
        config.enabled = false;
        EXPECT_EQ(service().deliver(report(), config), failed(kind, "输出方式未启用。"));
    }
    // None of the possible effects may appear: no folder, no print command, no request and no look
    // at the keyring.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(lpArguments(), "(not run)");
    EXPECT_TRUE(m_fake.requests().empty());
    EXPECT_EQ(m_store->loadCount(), loadsBefore);
}

TEST_F(DestinationServiceTest, PDFAndMarkdownFilesAreWrittenIntoNewFoldersUnderOneName) {
    const auto folder = sandbox() / "new" / "nested" / "reports";
    const auto pdf = service().deliver(report(), folderOutput(OutputKind::pdf, folder));
    const auto markdown = service().deliver(report(), folderOutput(OutputKind::markdown, folder));

    const auto pdfFile = (folder / "2025-03-14老年心理健康论文推送.pdf").string();
    const auto markdownFile = (folder / "2025-03-14老年心理健康论文推送.md").string();
    // For a PDF the path appears twice, as the detail and as the PDF path; for Markdown it is the
    // detail only.
    EXPECT_EQ(pdf, succeeded(OutputKind::pdf, pdfFile, pdfFile));
    EXPECT_EQ(markdown, succeeded(OutputKind::markdown, markdownFile));
    // A PDF file starts with these five bytes. The rest of the drawing is not compared here.
    EXPECT_EQ(test::readFileBytes(pdfFile).substr(0, 5), "%PDF-");
    EXPECT_EQ(test::readFileBytes(markdownFile), report().markdown);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"2025-03-14老年心理健康论文推送.md",
                                                         "2025-03-14老年心理健康论文推送.pdf"}))
        << "no temporary file is left behind";
}

TEST_F(DestinationServiceTest, TakenNamesGetTheNextFreeNumber) {
    const auto folder = sandbox() / "out";
    // The plain name and the one with （1） are both taken, so the PDF must become （2）.
    writeFile("out/2025-03-14老年心理健康论文推送.pdf", "old");
    writeFile("out/2025-03-14老年心理健康论文推送（1）.pdf", "older");
    fs::create_directories(folder / "2025-03-14老年心理健康论文推送.md");
    // The link points to nothing. An existence test that follows links would report this name as
    // free, so the search for a free name has to look at the link itself.
    fs::create_symlink(folder / "gone", folder / "2025-03-14老年心理健康论文推送（1）.md");

    DailyReport markdownReport = report();
    markdownReport.markdown = "# 报告\n";
    EXPECT_EQ(service().deliver(report(), folderOutput(OutputKind::pdf, folder)).detail,
              (folder / "2025-03-14老年心理健康论文推送（2）.pdf").string());
    EXPECT_EQ(service().deliver(markdownReport, folderOutput(OutputKind::markdown, folder)).detail,
              (folder / "2025-03-14老年心理健康论文推送（2）.md").string())
        << "a folder and a dangling link count as taken";
    // The file that was there first must keep its content.
    EXPECT_EQ(test::readFileBytes(folder / "2025-03-14老年心理健康论文推送.pdf"), "old");
    EXPECT_EQ(test::readFileBytes(folder / "2025-03-14老年心理健康论文推送（2）.md"), "# 报告\n");
}

TEST_F(DestinationServiceTest, DeliveriesOfOneNameAtOnceEachKeepTheirFile) {
    // Drawing the PDF takes long enough for every delivery to find the same
    // name free; the name is only claimed by the write, so none is lost.
    const auto folder = sandbox() / "together";
    constexpr int deliveries = 4;
    // Sized before the threads start, so each thread writes an element of its own and nothing is
    // moved. No lock is needed.
    std::vector<DeliveryOutcome> outcomes(deliveries);
    {
        // The inner block matters: each jthread joins when it is destroyed, so every outcome is
        // complete before it is read below.
        std::vector<std::jthread> threads;
        for (int i = 0; i < deliveries; ++i) {
            // The index is captured by value, because the loop changes i while earlier threads are
            // still running.
            threads.emplace_back([&, i] {
                outcomes[static_cast<std::size_t>(i)] =
                    service().deliver(report(), folderOutput(OutputKind::pdf, folder));
            });
        }
    }
    std::set<std::string> files;
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.status, DeliveryStatus::succeeded) << outcome.detail.value_or("");
        files.insert(outcome.pdfPath.value_or(""));
    }
    // A set drops equal paths, so four entries mean that no two deliveries reported the same file.
    EXPECT_EQ(files.size(), static_cast<std::size_t>(deliveries));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{
                                   "2025-03-14老年心理健康论文推送.pdf",
                                   "2025-03-14老年心理健康论文推送（1）.pdf",
                                   "2025-03-14老年心理健康论文推送（2）.pdf",
                                   "2025-03-14老年心理健康论文推送（3）.pdf",
                               }));
}

TEST_F(DestinationServiceTest, ReportTitlesBecomeSafeFileNames) {
    // A workflow name that is not blank wins over the title and stands between the date and 论文推送;
    // otherwise the title is used alone. Refused characters become "-", runs of white space shrink
    // to one space and leading dots go. So "a\0b/.." becomes "a b-..", whose dots are not leading,
    // and ".md" completes it. A blank title gives the date and 论文推送, but a title of control
    // characters is empty only after cleaning and becomes 未命名报告.
    const struct {
        const char* name;
        std::optional<std::string> workflowName;
        std::string title;
        std::string reportDate;
        std::string fileName;
    } cases[] = {
        {"workflow name", " 心理学 ", "ignored", "2025-03-14", "2025-03-14心理学论文推送.md"},
        {"colon and slash", std::nullopt, "周报: A/B", "2025-03-14", "周报- A-B.md"},
        {"blank workflow name uses the title", "  ", "a\tb\r\n\nc", "2025-03-14", "a b c.md"},
        {"every refused character", std::nullopt, "x\\y*z?\"<>|:", "2025-03-14", "x-y-z------.md"},
        {"blank title", std::nullopt, " \n", "2025-03-14", "2025-03-14论文推送.md"},
        {"only control characters", std::nullopt, "\x01\x02", "2025-03-14", "未命名报告.md"},
        {"a NUL cannot cut the name short", std::nullopt, std::string("a\0b/..", 6), "2025-03-14",
         "a b-...md"},
        {"dots and full-width punctuation stay", std::nullopt, "v1.2（草稿）。", "2025-03-14",
         "v1.2（草稿）。.md"},
        {"wide spaces collapse", std::nullopt, "a\u3000\u3000b\u00A0 c", "2025-03-14", "a b c.md"},
        {"invalid UTF-8 is repaired", std::nullopt, "r\xFFx", "2025-03-14", "r\xEF\xBF\xBDx.md"},
        // A name starting with a dot would be a hidden file.
        {"a title of dots takes the default name", std::nullopt, "...", "2025-03-14", "未命名报告.md"},
        {"dots and spaces only", std::nullopt, ". . .", "2025-03-14", "未命名报告.md"},
        {"leading dots go", std::nullopt, "..hidden", "2025-03-14", "hidden.md"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // One folder per row, because some rows lead to the same file name and the later one would
        // otherwise get a number.
        const auto folder = sandbox() / "titles" / testCase.name;
        DailyReport named = report();
        named.workflowName = testCase.workflowName;
        named.title = testCase.title;
        named.reportDate = testCase.reportDate;
        const auto outcome = service().deliver(named, folderOutput(OutputKind::markdown, folder));
        EXPECT_EQ(outcome, succeeded(OutputKind::markdown, (folder / testCase.fileName).string()));
        EXPECT_TRUE(fs::is_regular_file(folder / testCase.fileName));
    }
}

TEST_F(DestinationServiceTest, LongNamesAreShortenedOnACharacterBoundary) {
    const auto folder = sandbox() / "long";
    DailyReport longReport = report();
    // Without a workflow name the title alone makes the file name, so the stem can be compared
    // with the title below.
    longReport.workflowName.reset();
    std::string title;
    for (int i = 0; i < 150; ++i) {
        // Each round adds 11 bytes of UTF-8, three for 论 and four for each half of the emoji, so
        // the title reaches 1650 bytes.
        title += "论👍🏽"; // a CJK character and an emoji of two code points
    }
    longReport.title = title;
    const auto first =
        fs::path(*service().deliver(longReport, folderOutput(OutputKind::markdown, folder)).detail);
    const auto second =
        fs::path(*service().deliver(longReport, folderOutput(OutputKind::markdown, folder)).detail);

    for (const auto& file : {first, second}) {
        const auto name = file.filename().string();
        // The second name must keep to the limit with its number included, and （1） alone takes
        // seven bytes.
        EXPECT_LE(name.size(), DestinationService::maximumFileNameBytes);
        EXPECT_TRUE(isValidUTF8(name));
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    const auto stem = first.stem().string();
    // The stem must be an unchanged beginning of the title, so shortening may only cut at the end
    // and adds no mark of its own.
    EXPECT_TRUE(title.starts_with(stem));
    EXPECT_TRUE(stem.ends_with("论")) << "the thumb is never cut from its skin tone";
    EXPECT_TRUE(second.filename().string().ends_with("（1）.md"));
}

TEST_F(DestinationServiceTest, EmptyOrRelativeFoldersUseTheDefaultFolder) {
    const std::string expected = (defaultFolder() / "2025-03-14老年心理健康论文推送.md").string();
    // None of these settings gives a usable absolute folder: it is empty, blank or relative, the
    // text is not JSON, or the object lacks directoryPath.
    for (const auto& settings :
         {Json{{"directoryPath", ""}}, Json{{"directoryPath", "  "}},
          Json{{"directoryPath", "relative/reports"}}, Json("not json"), Json{{"directory", "/elsewhere"}}}) {
        SCOPED_TRACE(settings.dump());
        // Without this the second row would find the name taken by the first and get （1）.
        fs::remove_all(defaultFolder());
        EXPECT_EQ(service().deliver(report(), output(OutputKind::markdown, settings)),
                  succeeded(OutputKind::markdown, expected));
    }
    // Looks in the working directory of the test, where a relative folder would have been created.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(DestinationServiceTest, MarkdownFailuresLeaveNoFile) {
    const auto folder = sandbox() / "md";
    DailyReport broken = report();
    // 0xC3 opens a two-byte character that never ends, so the text is not valid UTF-8. The
    // delivery must fail and not write a repaired text.
    broken.markdown = "ok\xC3";
    EXPECT_EQ(service().deliver(broken, folderOutput(OutputKind::markdown, folder)),
              failed(OutputKind::markdown, "无法将 Markdown 编码为 UTF-8。"));
    // This holds both for an empty folder and for one that was never created.
    EXPECT_TRUE(namesIn(folder).empty());

    // A path that runs through a regular file cannot become a folder, so creating it fails.
    const auto blocker = writeFile("blocker", "a file where a folder should be");
    EXPECT_EQ(service().deliver(report(), folderOutput(OutputKind::markdown, blocker / "sub")),
              failed(OutputKind::markdown, "无法创建文件夹：" + (blocker / "sub").string()));
    EXPECT_EQ(service().deliver(report(), folderOutput(OutputKind::pdf, blocker / "sub")),
              failed(OutputKind::pdf, "无法创建文件夹：" + (blocker / "sub").string()));
    // The system would read this path only up to the NUL, as /tmp, so it is refused. The length of
    // 6 keeps the NUL and the x in the string.
    EXPECT_EQ(service().deliver(
                  report(), output(OutputKind::markdown, Json{{"directoryPath", std::string("/tmp\0x", 6)}})),
              failed(OutputKind::markdown, "输出文件夹路径无效。"));
}

TEST_F(DestinationServiceTest, PrinterOutcomesNameTheQueueOrTheDefault) {
    EXPECT_EQ(service().deliver(report(), output(OutputKind::printer, Json("{broken"))),
              succeeded(OutputKind::printer, "默认打印机"));
    // The arguments appear in the order in which lp got them, with the PDF last.
    EXPECT_EQ(lpArguments(),
              "-n\n1\n-o\nfit-to-page\n-o\nsides=two-sided-long-edge\n-o\nmedia=A4\n" +
                  (sandbox() / "print" / "journal-print-0C6F2C3E-6E0B-4C43-9B1D-2A8D1C7B5E90.pdf").string() +
                  "\n")
        << "unreadable settings print on the default queue, A4, both sides, once";

    const Json named = toJSON(PrinterOutputSettings{"Office_Laser", "na-letter", false, 2});
    EXPECT_EQ(service().deliver(report(), output(OutputKind::printer, named)),
              succeeded(OutputKind::printer, "Office_Laser"));
    // Naming a queue puts -d and its name in front; the default printer above got no -d. The 2
    // from the settings follows -n.
    EXPECT_TRUE(lpArguments().starts_with("-d\nOffice_Laser\n-n\n2\n"));

    // When lp exits with an error, the text it wrote to standard error becomes the detail.
    useLp("echo 'lp: Unable to print: the printer is not responding.' >&2\nexit 1");
    EXPECT_EQ(service().deliver(report(), output(OutputKind::printer, named)),
              failed(OutputKind::printer, "lp: Unable to print: the printer is not responding."));
    // The failing lp from above is still in place, so this different message shows that the
    // missing queue was found without asking lp. The fake lpstat lists Office_Laser only.
    EXPECT_EQ(service().deliver(
                  report(), output(OutputKind::printer, toJSON(PrinterOutputSettings{"Nope", "", true, 1}))),
              failed(OutputKind::printer, "找不到打印队列：Nope"));
}

TEST_F(DestinationServiceTest, NotionOutcomesNameTheTarget) {
    // The detail is the first of these that is not blank, trimmed: the target address, the target
    // name, a fixed text. The second row has an address of two spaces, which counts as none.
    const struct {
        const char* name;
        OutputConfig config;
        std::string detail;
    } cases[] = {
        {"address first",
         notionOutput(FakeNotionAPI::dataSourceID, "Reading", " https://www.notion.so/reading "),
         "https://www.notion.so/reading"},
        {"then the name", notionOutput(FakeNotionAPI::dataSourceID, "  Reading list ", "  "), "Reading list"},
        {"else a fixed text", notionOutput(FakeNotionAPI::dataSourceID), "Notion Data Source 已写入"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(service().deliver(report(), testCase.config),
                  succeeded(OutputKind::notion, testCase.detail));
    }
    // One page was created for each of the three rows.
    EXPECT_EQ(m_fake.requestsTo("POST", "pages").size(), 3u);
}

TEST_F(DestinationServiceTest, NotionFailuresBecomeOutcomes) {
    // The service is built inside the lambda at each call, so it picks up a credential service
    // that was renewed in between.
    const auto deliver = [&](const OutputConfig& config) { return service().deliver(report(), config); };

    const auto loads = m_store->loadCount();
    EXPECT_EQ(deliver(notionOutput("  \n")),
              failed(OutputKind::notion, "Notion Data Source / Database ID 为空。"));
    // This is valid JSON but not an object, and it ends like settings without an ID.
    EXPECT_EQ(deliver(output(OutputKind::notion, Json("[]"))),
              failed(OutputKind::notion, "Notion Data Source / Database ID 为空。"));
    EXPECT_EQ(m_store->loadCount(), loads) << "the token is not read";

    // A keyring item holding only white space, as another program may leave it.
    m_store->save(" \n ", "shared.notion_token");
    // SetUp saved a good token through the old service, which could still answer from its cache
    // and hide the blank item.
    renewCredentialService();
    EXPECT_EQ(deliver(notionOutput(FakeNotionAPI::dataSourceID)),
              failed(OutputKind::notion, "请先配置全局 Notion Token。"));
    m_credentials->deleteSecret(SharedCredentialKind::notionToken());
    EXPECT_EQ(deliver(notionOutput(FakeNotionAPI::dataSourceID)),
              failed(OutputKind::notion, "请先配置全局 Notion Token。"));
    // The four deliveries so far all failed before anything was sent.
    EXPECT_TRUE(m_fake.requests().empty());

    m_credentials->saveSecret("ntn_unreadable", SharedCredentialKind::notionToken());
    // The new service has nothing cached, so it has to load from the store and meets the failure
    // switched on next.
    renewCredentialService();
    m_store->setLoadsFail(true);
    EXPECT_EQ(deliver(notionOutput(FakeNotionAPI::dataSourceID)),
              failed(OutputKind::notion, "无法从 Keychain 读取 API Key。"));
    m_store->setLoadsFail(false);

    // The fake answers a token other than its own with 401, and both the status and the message of
    // the API must reach the detail.
    m_credentials->saveSecret("ntn_revoked", SharedCredentialKind::notionToken());
    EXPECT_EQ(deliver(notionOutput(FakeNotionAPI::dataSourceID)),
              failed(OutputKind::notion, "Notion 请求失败（401）：API token is invalid."));

    m_credentials->saveSecret(FakeNotionAPI::token, SharedCredentialKind::notionToken());
    // The page already exists when adding its content fails, so the delivery has to take it back
    // with one PATCH request.
    m_fake.setAppendReply(1, {500, R"({"message":"internal"})"});
    EXPECT_EQ(deliver(notionOutput(FakeNotionAPI::dataSourceID)),
              failed(OutputKind::notion, "Notion 请求失败（500）：internal"));
    EXPECT_EQ(m_fake.requestsTo("PATCH", "pages/").size(), 1u) << "the partial page went to the trash";
}

TEST_F(DestinationServiceTest, StoppedDeliveryIsAFailedOutcome) {
    std::stop_source stop;
    // The stop is requested before the delivery begins, so no timing is involved: the delivery
    // must notice a token that is already stopped.
    stop.request_stop();
    EXPECT_EQ(service().deliver(report(), notionOutput(FakeNotionAPI::dataSourceID), stop.get_token()),
              failed(OutputKind::notion, "投递已取消。"));
    // For the printer only the status is fixed, not the wording.
    EXPECT_EQ(service().deliver(report(), output(OutputKind::printer, Json("{}")), stop.get_token()).status,
              DeliveryStatus::failed);
}

} // namespace destination_test
} // namespace vellicor
