// The composition root: what it builds, what the services share, and that
// building them reaches nothing outside.
#include "PipelineSupport/LoopbackCoreEnvironment.h"
#include "PipelineTestSupport.h"

#include "Pipeline/AppPipeline.h"
#include "Pipeline/CoreServices.h"
#include "Reports/NotionClient.h"
#include "Reports/PrintToolSettings.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/OpenAlexClient.h"
#include "Retrieval/UnpaywallClient.h"
#include "Storage/AppDatabase.h"
#include "Support/LoopbackServer.h"
#include "Zotero/ZoteroConnectorClient.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Builds the services against a loopback server inside a temporary sandbox, so that requests sent
// by mistake would be recorded and files stay in the test's directory.
class CoreServicesTest : public test::SandboxTest {
protected:
    // The server must be running before build() asks for its base address.
    CoreServicesTest() { m_server.start(); }
    ~CoreServicesTest() override { m_server.stop(); }

    // Makes a fresh set of services with a new, empty secret store on each call, while the server,
    // sandbox and clock are the fixture's.
    CoreServices build() {
        return CoreServices::build(test::loopbackCoreEnvironment(
            sandbox(), test::pipelineCatalogSources(), m_server.baseURL(), test::makeTestHttpClient(),
            std::make_shared<test::InMemorySecretStore>(), m_clock.function()));
    }

    test::LoopbackServer m_server;
    test::FakeClock m_clock;
};

// Compares the coordinators held by the parts with those of the services. If the client and the
// resolver had separate ones, each would keep its own pace and together they could exceed the
// intended rate.
TEST_F(CoreServicesTest, BuildingSendsNothingAndSharesThePacersAndPageSampling) {
    const CoreServices services = build();
    // Checked first, so what the server recorded can come from building alone.
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(services.pipeline->activeRunKind(), std::nullopt);

    // The OpenAlex client and the full-text resolver take turns on one pacer.
    const FullTextResolverService& resolver = services.pipeline->fullTextResolverService();
    EXPECT_EQ(services.pipeline->fetchRun().openAlexClient().requestCoordinator(),
              services.requestCoordinator.shared());
    EXPECT_EQ(resolver.requestCoordinator(), services.requestCoordinator.shared());
    EXPECT_EQ(resolver.downloadCoordinator(), services.downloadCoordinator.shared());

    // The resolver checks cached files as the digest run samples them.
    EXPECT_EQ(resolver.pdfIngestionService(), services.pipeline->inputPreparer().pdfIngestionService());
    // These limits are pinned because a change alters what is read from a PDF. Six pages at the
    // limit of 2000 characters fill the combined 12000.
    EXPECT_EQ(resolver.pdfIngestionService().renderWidth, 1400);
    EXPECT_EQ(resolver.pdfIngestionService().maxExtractedCharactersPerPage, 2000u);
    EXPECT_EQ(resolver.pdfIngestionService().maxCombinedTextCharacters, 12000u);
    EXPECT_EQ(resolver.retryPolicy(), FullTextFetchRetryPolicy::standard());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(resolver.protectionPolicy(), (FullTextDownloadProtectionPolicy{200, 12, 3, 20, 900}));

    // Addresses are compared literally, so the trailing slash counts: the Zotero address has one,
    // the Notion address does not.
    EXPECT_EQ(services.notionClient->baseURL(), m_server.baseURL() + "/notion/v1");
    EXPECT_EQ(services.notionClient->apiVersion(), "2026-03-11");
    EXPECT_EQ(services.zoteroWebClient->baseURL(), m_server.baseURL() + "/zotero/");
    EXPECT_EQ(services.zoteroWebClient->localStorageDirectory(), sandbox() / "zotero" / "storage");
    EXPECT_EQ(services.cloudServiceBaseURL, m_server.baseURL() + "/cloud");
    // The database was opened under the same paths the services report, so both speak of one set
    // of files.
    EXPECT_EQ(services.database->paths(), services.paths);
}

// Inspects the live configuration without sending a request from the test. Its three root
// directories lie in the sandbox, so opening the live database below does not touch the user's own
// files.
TEST_F(CoreServicesTest, LiveEnvironmentIsThePublicServicesWithTheApplicationsPacing) {
    const auto paths = AppPaths::live({sandbox() / "home", sandbox() / "data", sandbox() / "config"});
    const CoreEnvironment live = CoreEnvironment::live(paths, std::nullopt);
    EXPECT_EQ(live.paths, paths);
    // A missing cloud address stays missing; no default takes its place.
    EXPECT_EQ(live.cloudServiceBaseURL, std::nullopt);
    EXPECT_EQ(live.openAlexBaseURL, OpenAlexClient::publicBaseURL);
    EXPECT_EQ(live.unpaywallBaseURL, UnpaywallClient::publicBaseURL);
    EXPECT_EQ(live.notionBaseURL, "https://api.notion.com/v1");
    // The connector is reached on the same machine, so a loopback address is right even for live
    // use.
    EXPECT_EQ(live.zoteroConnectorBaseURL, "http://127.0.0.1:23119/");
    EXPECT_EQ(live.zoteroWebBaseURL, ZoteroWebAPIClient::publicBaseURL);
    // Default-constructed endpoints and print tools are the live values, so changing those
    // defaults changes the application too.
    EXPECT_EQ(live.chatGPTEndpoints, ChatGPTOAuthEndpoints{});
    EXPECT_EQ(live.printTools, PrintToolSettings{});
    // Compared with the named live policies rather than numbers, so tuning them needs no change
    // here.
    EXPECT_EQ(live.requestPacing, GlobalRequestCoordinatorPolicies::live());
    EXPECT_EQ(live.downloadPacing, PDFDownloadCoordinatorPolicy::live());

    // Without a cloud address the services are still all there.
    const CoreServices services = CoreServices::live(paths, std::nullopt);
    // The absent address is carried through to the finished services, and callers have to allow
    // for it.
    EXPECT_EQ(services.cloudServiceBaseURL, std::nullopt);
    EXPECT_EQ(services.database->paths(), paths);
    EXPECT_EQ(services.notionClient->baseURL(), "https://api.notion.com/v1");
}

} // namespace
} // namespace vellicor
