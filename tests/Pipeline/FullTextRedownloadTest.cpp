#include "PipelineTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/FetchedPaper.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/PaperRepository.h"
#include "Storage/SettingsRepository.h"
#include "Support/Fixtures.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vellicor {
namespace {

using test::thrownAppError;

// The engine with a resolver whose Unpaywall and OpenAlex are one loopback
// server that knows no DOI: a resolution that asks finds no open PDF.
class FullTextRedownloadTest : public test::PipelineTest {
protected:
    FullTextRedownloadTest() {
        m_services.server().Get(".*", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content(R"({"error":true,"message":"not found"})", "application/json");
        });
        m_services.start();
    }
    ~FullTextRedownloadTest() override {
        m_http.reset();
        m_services.stop();
    }

    AppPipeline& engine() {
        if (!m_engine) {
            const auto noWait = [](std::chrono::nanoseconds, std::stop_token) {};
            UnpaywallClient unpaywall(m_http,
                                      std::make_shared<UnpaywallRequestGate>(1.0, clock().function(), noWait),
                                      m_services.baseURL() + "/", clock().function());
            auto resolver = std::make_shared<const FullTextResolverService>(
                std::make_shared<AppDatabaseFullTextStore>(sharedDatabase()), appPaths(),
                std::move(unpaywall), m_http, PDFIngestionService{}, test::unthrottledRequestCoordinator(),
                test::unthrottledDownloadCoordinator(), FullTextFetchRetryPolicy::standard(),
                FullTextDownloadProtectionPolicy{}, noWait, clock().function(), m_services.baseURL() + "/");
            auto services = this->services();
            services.fullTextResolverService = std::move(resolver);
            m_engine = std::make_unique<AppPipeline>(std::move(services));
        }
        return *m_engine;
    }

    void setEmail(const std::string& email) {
        AppSettings settings = database().settings().loadAppSettings();
        settings.unpaywallEmail = email;
        database().settings().saveAppSettings(settings);
    }

    std::int64_t addPaper(const std::string& id, std::optional<std::string> doi,
                          const std::string& workflow = {}) {
        FetchedPaper work;
        work.openAlexID = "https://openalex.org/" + id;
        work.issn = test::scieISSN;
        work.citation.title = "Title " + id;
        work.abstract = "Abstract";
        work.citation.url = "https://example.org/" + id;
        work.citation.doi = std::move(doi);
        database().papers().upsertFetchedPapers({work}, workflow.empty() ? workflowID() : workflow, false);
        return count("SELECT id FROM papers WHERE openalex_id = ?;", {work.openAlexID});
    }

    std::size_t requestCount() const { return m_services.requests().size(); }
    std::vector<test::RecordedRequest> requests() const { return m_services.requests(); }

private:
    test::LoopbackServer m_services;
    std::shared_ptr<HttpClient> m_http = test::makeTestHttpClient();
    std::unique_ptr<AppPipeline> m_engine;
};

TEST_F(FullTextRedownloadTest, ContactEmailAndPaperAreCheckedFirst) {
    setEmail(" \n ");
    // The e-mail is checked before the paper is even looked for.
    EXPECT_EQ(thrownAppError([&] { engine().redownloadFullTextForPaper(workflowID(), 999, true); }),
              AppError::configuration("请先在报告定制中填写 Unpaywall 联系邮箱。"));

    setEmail("reader@example.org");
    const auto other = createWorkflow("其他工作流");
    const auto foreign = addPaper("W1", "10.1000/w1", other);
    EXPECT_EQ(thrownAppError([&] { engine().redownloadFullTextForPaper(workflowID(), foreign, true); }),
              AppError::database("未找到要重新下载的文献。"));
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(FullTextRedownloadTest, BlankDOIIsStoredWithoutARequest) {
    setEmail("reader@example.org");
    const auto paperID = addPaper("W1", "   ");

    const auto result = engine().redownloadFullTextForPaper(workflowID(), paperID, true);

    EXPECT_EQ(result.status, FullTextStatus::noDOI);
    EXPECT_EQ(result.cachedPDFPath, std::nullopt);
    EXPECT_EQ(text("SELECT full_text_status FROM papers;"), "no_doi");
    EXPECT_EQ(requestCount(), 0u);
}

TEST_F(FullTextRedownloadTest, CachedPDFIsReusedUnlessRefreshIsForced) {
    setEmail(" reader@example.org ");
    const auto paperID = addPaper("W1", "10.1000/w1");
    const auto cached =
        appPaths().paperPDFCacheDirectory / workflowID() / ("paper-" + std::to_string(paperID) + ".pdf");
    std::filesystem::create_directories(cached.parent_path());
    std::filesystem::copy_file(test::fixturePath("pdfs/jo_japanese.pdf"), cached);
    raw().execute("UPDATE papers SET cached_pdf_path = ?, full_text_status = 'download_failed';",
                  {cached.string()});

    const auto reused = engine().redownloadFullTextForPaper(workflowID(), paperID, false);
    EXPECT_EQ(reused.status, FullTextStatus::cached);
    EXPECT_EQ(text("SELECT full_text_status FROM papers;"), "cached");
    EXPECT_EQ(requestCount(), 0u);

    const auto refreshed = engine().redownloadFullTextForPaper(workflowID(), paperID, true);
    EXPECT_EQ(refreshed.status, FullTextStatus::noOAPDF);
    ASSERT_GE(requestCount(), 1u);
    // The trimmed contact address went with the lookup.
    const auto lookup = requests().front();
    EXPECT_EQ(lookup.path, "/v2/10.1000/w1");
    ASSERT_EQ(lookup.query.count("email"), 1u);
    EXPECT_EQ(lookup.query.find("email")->second, "reader@example.org");
}

} // namespace
} // namespace vellicor
