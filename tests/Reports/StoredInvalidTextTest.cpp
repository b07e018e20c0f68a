// Report outputs no longer repair text themselves: text is repaired where it
// enters (reading SQLite, reading a reply). A report whose stored bytes are
// not UTF-8 must still give valid UTF-8 in every output.
#include "Domain/BuiltReport.h"
#include "Domain/DailyReport.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/BrandAssetBundle.h"
#include "Platform/Json.h"
#include "Platform/ResourceLocator.h"
#include "Platform/UnicodeText.h"
#include "Reports/NotionReportBlockBuilder.h"
#include "Reports/ReportBuilder.h"
#include "Reports/ReportHTMLPage.h"
#include "Reports/ReportPDFDocument.h"
#include "Reports/ReportPDFRenderer.h"
#include "Storage/AppDatabase.h"
#include "Storage/CatalogSources.h"
#include "Storage/ReportRepository.h"
#include "Storage/SQLiteDatabase.h"
#include "Storage/SQLiteValue.h"
#include "Storage/WorkflowRepository.h"
#include "Support/TemporaryDirectory.h"

#include "RecordingReportCanvas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vellicor {
namespace {

// Empty catalogs let the database be built without real journal or topic data, as this test reads
// only a report and its workflow.
class StoredInvalidTextNoJournals final : public JournalCatalogSource {
public:
    std::string fingerprint() const override { return "none"; }
    JournalCatalogSeedPayload load() const override { return {{}, "none", 0}; }
};

class StoredInvalidTextNoTopics final : public TopicCatalogSource {
public:
    std::string fingerprint() const override { return "none"; }
    TopicCatalogSeedPayload load() const override { return {{}, "none", 0}; }
};

// A lone continuation byte, a truncated sequence and an overlong form.
const std::string storedInvalidBytes = std::string("a\x80 b\xE5\xAD c\xC0\xAF d");

// Works inside the sandbox directory, so the damaged database stays apart from real data.
class StoredInvalidTextTest : public test::SandboxTest {
protected:
    // A one-entry report stored through the repository, whose texts are then
    // overwritten underneath it with bytes that are not UTF-8.
    DailyReport storedReportWithInvalidBytes() {
        AppPaths paths;
        paths.appSupportDirectory = sandbox() / "app";
        paths.databasePath = paths.appSupportDirectory / "app.db";
        paths.reportsDirectory = sandbox() / "reports";
        paths.paperPDFCacheDirectory = paths.appSupportDirectory / "PaperPDFCache";
        std::filesystem::create_directories(paths.appSupportDirectory);
        auto database = std::make_shared<AppDatabase>(
            paths, CatalogSources{std::make_shared<StoredInvalidTextNoJournals>(),
                                  std::make_shared<StoredInvalidTextNoTopics>()});
        const auto workflow = database->workflows().createWorkflow("工作流");
        // The entry's paper is not needed here; only the report's own rows are read.
        database->withConnection(
            [](SQLiteDatabase& connection) { connection.execute("PRAGMA foreign_keys = OFF;"); });

        // Valid text goes in through the normal write path and the bad bytes follow by SQL, so the
        // test covers the reading side and not how createReport treats such bytes.
        BuiltReport built;
        built.reportDate = "2024-05-01";
        built.title = "标题";
        built.markdown = "# 标题";
        built.html = "<html></html>";
        BuiltReportEntry entry;
        entry.paperID = 1;
        entry.citation.title = "Title";
        entry.citation.url = "https://example.org/paper";
        // These four modules match the abstract, hook, findings and relevance columns that the
        // UPDATE below damages. A module added here needs its column damaged there too, or its
        // text is checked only in valid form.
        entry.entryModules = {ReportModule::originalAbstract, ReportModule::shortHook,
                              ReportModule::keyFindings, ReportModule::relevance};
        built.entries = {entry};
        const auto created = database->reports().createReport(built, workflow.id);

        // Writes through the connection itself, so no repository code gets the chance to repair
        // the bytes on the way in.
        database->withConnection([&](SQLiteDatabase& connection) {
            connection.execute("UPDATE reports SET title = ?, markdown = ? WHERE id = ?;",
                               {storedInvalidBytes, "## 论文：" + storedInvalidBytes, created.id});
            connection.execute("UPDATE workflows SET name = ? WHERE id = ?;",
                               {storedInvalidBytes, workflow.id});
            // The key findings get two damaged paragraphs, and the address keeps a valid start
            // with damage only after the host.
            connection.execute(
                "UPDATE report_entries SET paper_title = ?, journal = ?, url = ?, original_abstract = ?, "
                "short_hook = ?, key_findings = ?, relevance_text = ? WHERE report_id = ?;",
                {storedInvalidBytes, storedInvalidBytes, "https://example.org/" + storedInvalidBytes,
                 storedInvalidBytes, storedInvalidBytes, storedInvalidBytes + "\n\n" + storedInvalidBytes,
                 storedInvalidBytes, created.id});
        });
        auto report = database->reports().report(created.id, workflow.id);
        // EXPECT is used because a fatal assertion cannot return from a function that has a return
        // value; on failure the empty report then trips the caller's check for one entry.
        EXPECT_TRUE(report.has_value());
        return report.value_or(DailyReport{});
    }
};

// One report goes through Markdown, the paper-scoped report with its HTML, the Notion blocks and
// the PDF drawing, so an output that cuts text in the middle of a character would also fail here.
TEST_F(StoredInvalidTextTest, EveryOutputOfAStoredReportIsValidUTF8) {
    const DailyReport report = storedReportWithInvalidBytes();
    ASSERT_EQ(report.entries.size(), 1u);
    const ReportEntry& entry = report.entries.front();
    ASSERT_TRUE(entry.paperTitle.has_value());
    EXPECT_TRUE(isValidUTF8(*entry.paperTitle)) << "reading the database repairs the text";
    // These three bytes are U+FFFD in UTF-8: finding them shows that bad bytes were replaced and
    // not just dropped.
    EXPECT_NE(entry.paperTitle->find("\xEF\xBF\xBD"), std::string::npos);

    const ReportBuilder builder;
    EXPECT_TRUE(isValidUTF8(ReportBuilder::markdownBody(entry)));
    const auto scoped = builder.makePaperScopedReport(report, entry.paperId);
    // Fatal, because the optional is dereferenced in the next lines.
    ASSERT_TRUE(scoped.has_value());
    EXPECT_TRUE(isValidUTF8(scoped->markdown));
    EXPECT_TRUE(isValidUTF8(scoped->html));

    for (const auto& block : NotionReportBlockBuilder::makeBlocks(report, std::string("upload-1"))) {
        // Serialising throws on text that is not UTF-8.
        EXPECT_NO_THROW((void)block.dump());
    }

    const auto document = ReportPDFDocument::fromReport(report);
    test::RecordingReportCanvas canvas;
    // The recording canvas keeps the drawn strings, so they can be checked as text, which finished
    // PDF bytes would not allow directly.
    ReportPDFRenderer({}, {}, BrandAssetBundle(ResourceLocator({sandbox()})))
        .render(document, PDFPageSize{595.28, 841.89}, canvas);
    const auto texts = canvas.texts();
    // Without drawn text the loop below would pass having checked nothing.
    ASSERT_FALSE(texts.empty());
    bool drewTheKeyFindings = false;
    for (const auto& text : texts) {
        EXPECT_TRUE(isValidUTF8(text.text)) << text.text;
        // In the stored text an overlong form follows the c, so a c followed by U+FFFD is repaired
        // text that reached the canvas.
        drewTheKeyFindings = drewTheKeyFindings || text.text.find("c\xEF\xBF\xBD") != std::string::npos;
    }
    EXPECT_TRUE(drewTheKeyFindings);
}

} // namespace
} // namespace vellicor
