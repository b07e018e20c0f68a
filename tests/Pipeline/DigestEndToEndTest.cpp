// A workflow fetched, its full text found, digested and delivered, against
// loopback fakes of OpenAlex, Unpaywall, a TLS publisher host, an
// OpenAI-compatible model and Notion, on a real database with real files
// and the real PDF drawing.
#include "DigestTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/DigestSummary.h"
#include "Domain/FullTextResolutionResult.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/SettingsRepository.h"
#include "Support/Fixtures.h"
#include "Support/TestCertificateAuthority.h"

#include "ReportPDFWarmUp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

namespace fs = std::filesystem;
using test::FakeOpenAlex;

// The PDF output here is really drawn, so the warm-up is registered for this program too.
const auto* const digestEndToEndWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

// The DOI is used twice, in the work that OpenAlex returns and in the lookup path served below,
// and the PDF path must agree with the recorded answer. Changing one alone would end in the 404
// branch.
constexpr const char* pnasDOI = "10.1073/pnas.1414271111";
constexpr const char* pnasPDFPath = "/content/pnas/111/45/E4832.full.pdf";

// Unpaywall ("api.test"), the DOI resolver and the publisher of the
// recorded open-access answer, over TLS on one loopback server.
class DigestEndToEndTest : public test::DigestRunTest {
protected:
    DigestEndToEndTest() {
        // One handler plays three hosts and tells them apart by the Host header. It compares
        // prefixes because that header may carry a port. The lookup leads to the PDF link, the DOI
        // host offers a plain HTML page with no PDF, and anything unexpected gets a 404.
        m_outside.server().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
            const std::string host = request.get_header_value("Host");
            if (host.starts_with("api.test") && request.path == std::string("/v2/") + pnasDOI) {
                response.set_content(test::readFixture("unpaywall/v2_doi_bronze_with_url_for_pdf.json"),
                                     "application/json");
            } else if (host.starts_with("doi.org")) {
                response.set_content("<html>landing</html>", "text/html");
            } else if (host.starts_with("www.pnas.org") && request.path == pnasPDFPath) {
                response.set_content(test::readFixture("pdfs/tracemonkey.pdf"), "application/pdf");
            } else {
                response.status = 404;
                response.set_content(R"({"error":true})", "application/json");
            }
        });
        m_outside.start();
    }
    // Stops the server while the members it depends on are still alive.
    ~DigestEndToEndTest() override { m_outside.stop(); }

    // Takes the fixture's services and replaces the full-text resolver with one that reaches the
    // loopback server. The database is shared with the rest of the engine, so a PDF stored by the
    // resolver is there for the digest to read.
    std::unique_ptr<AppPipeline> makeEngine() {
        const std::vector<HttpHostMapping> mappings = {m_outside.mappingFor("api.test"),
                                                       m_outside.mappingFor("doi.org"),
                                                       m_outside.mappingFor("www.pnas.org")};
        // The three host names lead to loopback and are counted as public, so the download goes
        // through the same client as a real publisher's would. The authority lets the client
        // accept the server's certificate.
        auto http = test::makeTestHttpClient(&m_authority, mappings, test::MappedHosts::countAsPublic);
        // Together with the test clock this removes real waiting from the request gate and the
        // resolver's pauses.
        const auto noWait = [](std::chrono::nanoseconds, std::stop_token) {};
        UnpaywallClient unpaywall(http,
                                  std::make_shared<UnpaywallRequestGate>(1.0, clock().function(), noWait),
                                  "https://api.test/", clock().function());
        auto services = digestServices();
        services.fullTextResolverService = std::make_shared<const FullTextResolverService>(
            std::make_shared<AppDatabaseFullTextStore>(sharedDatabase()), appPaths(), std::move(unpaywall),
            http, PDFIngestionService{}, test::unthrottledRequestCoordinator(),
            test::unthrottledDownloadCoordinator(), FullTextFetchRetryPolicy::standard(),
            FullTextDownloadProtectionPolicy{}, noWait, clock().function(), "https://api.test/");
        return std::make_unique<AppPipeline>(std::move(services));
    }

    // The named columns of every row, "name=value" joined by spaces.
    std::vector<std::string> rows(const std::vector<std::string>& columns, const std::string& from) {
        std::string sql = "SELECT ";
        for (const auto& column : columns) {
            // The comma is left out by comparing with the first name, so the names must be
            // distinct. Each must also be a plain result column, since the rows are read back by
            // the same name.
            sql += (column == columns.front() ? "" : ", ") + column;
        }
        std::vector<std::string> result;
        for (const auto& row : raw().query(sql + " " + from + ";")) {
            std::string line;
            for (const auto& column : columns) {
                const auto& value = row.at(column);
                const auto number = value.int64Value();
                // Text is taken as it is, an integer is converted, and anything else prints as
                // null. A row may read "position=1 status=succeeded
                // final_analysis_source=abstract".
                line += (line.empty() ? "" : " ") + column + "=" +
                        value.stringValue().value_or(number ? std::to_string(*number) : "null");
            }
            result.push_back(line);
        }
        return result;
    }

private:
    // Declared before the server because the server is built from it; the certificate has to cover
    // all three names the handler plays.
    test::TestCertificateAuthority m_authority{{"api.test", "doi.org", "www.pnas.org"}};
    test::LoopbackServer m_outside{m_authority};
};

TEST_F(DigestEndToEndTest, FetchedWorksAreAnalysedReportedDeliveredAndEveryRowRecorded) {
    insertSource(journalSource("journal", test::scieISSN));
    auto withPDF = FakeOpenAlex::work("W1", test::scieISSN, "2024-04-18");
    // W1 alone gets the DOI the outside server knows, which makes it the one paper with a full
    // text to find.
    withPDF["doi"] = std::string("https://doi.org/") + pnasDOI;
    openAlex().answerISSN(
        test::scieISSN, {FakeOpenAlex::page({withPDF, FakeOpenAlex::work("W2", test::scieISSN, "2024-04-19"),
                                             FakeOpenAlex::work("W3", test::scieISSN, "2024-04-20")})});
    // Loaded, changed and saved as a whole, so the other settings keep their values. Unpaywall
    // requires an email address with its requests.
    AppSettings settings = database().settings().loadAppSettings();
    settings.unpaywallEmail = "reader@example.org";
    database().settings().saveAppSettings(settings);
    configure({modelProfile("a1"), modelProfile("f1", LLMProfilePurpose::fullTextAnalysis)},
              {folderOutput(OutputKind::pdf, pdfFolder()),
               folderOutput(OutputKind::markdown, markdownFolder()), notionOutput()},
              true);
    const auto engine = makeEngine();

    const FetchSummary fetched = engine->fetchNewPapers(workflowID());
    EXPECT_EQ(fetched.insertedCount, 3);
    const auto w1 = count("SELECT id FROM papers WHERE openalex_id = 'https://openalex.org/W1';");
    // Fetches the PDF before the digest. The assertion stops the test if it is not cached, as the
    // expectations about full text below would then be meaningless.
    const auto resolution = engine->redownloadFullTextForPaper(workflowID(), w1, false);
    ASSERT_EQ(resolution.status, FullTextStatus::cached);

    const DigestSummary summary = engine->generateDailyReport(workflowID());

    // Three papers, one read from its sampled pages, each asked once; the
    // three request starts lie 3 s apart on the run's schedule.
    const auto reportID = count("SELECT id FROM reports;");
    // The whole summary is compared at once, so fields not set here, such as failedOutputs, are
    // checked to hold their defaults.
    DigestSummary expected;
    expected.selectedCount = 3;
    expected.analyzedCount = 3;
    expected.succeededPaperCount = 3;
    expected.reportID = reportID;
    expected.deliveredOutputs = 3;
    expected.totalAttemptCount = 3;
    // The sum of the waits, not the length of the schedule: with starts at 0, 3 and 6 s, the
    // requests waited 0 + 3000 + 6000 = 9000 ms.
    expected.dispatchWaitMS = 9000;
    expected.fullTextAvailableCount = 1;
    expected.fullTextUsedCount = 1;
    EXPECT_EQ(summary, expected);
    // The paper read from its PDF was not asked a second time from its abstract.
    EXPECT_EQ(model().requestedPaperIDs().size(), 3u);

    // Runs: the fetch, then the digest with its model and summary.
    const auto runs = runRows();
    ASSERT_EQ(runs.size(), 2u);
    // Only the beginning is compared, because the fetch summary that follows is not spelled out
    // here.
    EXPECT_TRUE(runs[0].starts_with("fetch succeeded <null> ")) << runs[0];
    EXPECT_EQ(runs[1], "digest succeeded <null> " + encodeJSON(summary));
    EXPECT_EQ(
        rows({"llm_provider", "llm_model", "llm_base_url", "report_id"}, "FROM runs WHERE kind = 'digest'"),
        (std::vector<std::string>{"llm_provider=deepseek llm_model=deepseek-chat llm_base_url=" +
                                  model().baseURL() + " report_id=" + std::to_string(reportID)}));
    // One job per paper at its position, one attempt each.
    EXPECT_EQ(
        rows({"position", "status", "final_analysis_source"}, "FROM digest_paper_jobs ORDER BY position"),
        (std::vector<std::string>{"position=0 status=succeeded final_analysis_source=full_text_pdf",
                                  "position=1 status=succeeded final_analysis_source=abstract",
                                  "position=2 status=succeeded final_analysis_source=abstract"}));
    // W1 went to the full-text profile f1 and the other two to the abstract profile a1, so the
    // input decided which model profile was used.
    EXPECT_EQ(rows({"profile_id", "input_mode", "status"}, "FROM llm_attempts ORDER BY paper_id"),
              (std::vector<std::string>{"profile_id=f1 input_mode=full_text_pdf status=succeeded",
                                        "profile_id=a1 input_mode=abstract status=succeeded",
                                        "profile_id=a1 input_mode=abstract status=succeeded"}));
    // In the order the configuration loads them.
    EXPECT_EQ(deliveryRows(), (std::vector<std::string>{"markdown succeeded <null>",
                                                        "notion succeeded <null>", "pdf succeeded <null>"}));
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered", "W3 delivered"}));
    // Delivery sets the time as well as the state, so no paper may be left without one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers WHERE pushed_at IS NULL;"), 0);

    // The files, the stored PDF path and the Notion page.
    const auto pdfs = filesIn(pdfFolder());
    ASSERT_EQ(pdfs.size(), 1u);
    // The start of the name is left open; the ending is fixed.
    EXPECT_TRUE(pdfs[0].ends_with("论文推送.pdf")) << pdfs[0];
    // A PDF file begins with these five bytes, which shows that a document was drawn and not just
    // an empty file created.
    EXPECT_EQ(test::readFileBytes(pdfFolder() / pdfs[0]).substr(0, 5), "%PDF-");
    EXPECT_EQ(text("SELECT pdf_path FROM reports;"), (pdfFolder() / pdfs[0]).string());
    const auto markdown = filesIn(markdownFolder());
    ASSERT_EQ(markdown.size(), 1u);
    EXPECT_NE(test::readFileBytes(markdownFolder() / markdown[0]).find("Work W1"), std::string::npos);
    EXPECT_EQ(notion().requestsTo("POST", "pages").size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM report_entries;"), 3);
    // The engine must be idle again after the digest, with no run kind left marked as active.
    EXPECT_EQ(engine->activeRunKind(), std::nullopt);
}

} // namespace
} // namespace vellicor
