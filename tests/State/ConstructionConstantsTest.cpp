/*
 * Builds the app model once and compares the fixed values its services hold with literal text. The
 * values are read back from the constructed objects where possible, so a constant that is defined
 * correctly but not handed on to its service also fails. Everything is turned into text first,
 * which lets numbers, paths, versions and yes-or-no checks share one table and one comparison
 * loop.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Domain/LLMExecutionPolicy.h"
#include "Pipeline/AppPipeline.h"
#include "Pipeline/FullTextPrefetchPolicy.h"
#include "Platform/KeychainService.h"
#include "Reports/NotionClient.h"
#include "Reports/RenderService.h"
#include "Reports/ReportPDFRenderer.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/OpenAlexClient.h"
#include "Zotero/ZoteroConnectorClient.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vellicor {
namespace {

using test::AppModelTest;

// Formats with the stream's defaults, and the expected texts rely on that: a floating-point value
// gets at most six significant digits without trailing zeros, so 841.89 stays \"841.89\" and a
// whole number such as 48.0 would read \"48\". A bool prints as 1 or 0.
template <class Value>
std::string constantText(const Value& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Every fixed value the construction hands to a service, as the services built
// for the state hold it.
TEST_F(AppModelTest, TheServicesAreBuiltWithTheConstructionConstants) {
    const auto model = makeModel();
    const auto& services = model->services();
    // These references point into objects the model owns, so the model must stay alive until the
    // table below has been filled.
    const auto& pipeline = *services.pipeline;
    const auto& resolver = pipeline.fullTextResolverService();
    const auto& sampling = resolver.pdfIngestionService();
    const auto& protection = resolver.protectionPolicy();
    const auto policy = AppPipeline::defaultLLMExecutionPolicy();
    const auto& prefetch = pipeline.fullTextPrefetchService().policy();
    const ReportPDFRenderer::Layout margins;

    // Rows with several values join them with single spaces in the order read, so \"48 54 52\"
    // means top, right, bottom. Changing that order means changing the expected text too. Rows
    // expecting \"1\" compare two parts of the construction with each other: page sampling must be
    // the same in the run engine and the resolver, and OpenAlex and the resolver must use the same
    // request coordinator. If they had separate ones, each would pace its requests without knowing
    // of the other's. The attachment folder is compared by its last path part only, since the
    // folders above it depend on the machine.
    const struct {
        const char* name;
        std::string actual;
        std::string expected;
    } constants[] = {
        {"ChatGPT account file", (services.paths.chatGPTAccountsPath()).string(),
         (services.paths.appSupportDirectory / "chatgpt_accounts.json").string()},
        {"keychain service", std::string(KeychainService::applicationService), "VellicorApp"},
        {"cached model library", services.paths.modelCatalogPath().string(),
         (services.paths.appSupportDirectory / "model_catalog.json").string()},
        {"A4 width", constantText(RenderService::a4PaperSize.width), "595.28"},
        {"A4 height", constantText(RenderService::a4PaperSize.height), "841.89"},
        {"margins",
         constantText(margins.topMargin) + " " + constantText(margins.rightMargin) + " " +
             constantText(margins.bottomMargin),
         "48 54 52"},
        {"Notion API version", services.notionClient->apiVersion(), "2026-03-11"},
        {"Zotero connector", std::string(ZoteroConnectorClient::defaultBaseURL), "http://127.0.0.1:23119/"},
        {"Zotero attachment folder", services.zoteroWebClient->localStorageDirectory()->filename().string(),
         "storage"},
        {"page sampling",
         constantText(sampling.renderWidth) + " " + constantText(sampling.maxExtractedCharactersPerPage) +
             " " + constantText(sampling.maxCombinedTextCharacters),
         "1400 2000 12000"},
        {"the run engine samples alike",
         constantText(pipeline.inputPreparer().pdfIngestionService() == sampling), "1"},
        {"download protection",
         constantText(protection.unpaywallDailyLookupLimit) + " " +
             constantText(protection.pdfHostDailyAttemptLimit) + " " +
             constantText(protection.highRiskManualDailyAttemptLimit) + " " +
             constantText(protection.landingPageWarmupTimeout) + " " +
             constantText(protection.highRiskManualMinimumRetryAfter),
         "200 12 3 20 900"},
        {"one pacer for OpenAlex and the resolver",
         constantText(pipeline.fetchRun().openAlexClient().requestCoordinator() ==
                      resolver.requestCoordinator()),
         "1"},
        {"model requests",
         constantText(policy.dispatchIntervalSeconds) + " " + constantText(policy.maxAttemptsPerEndpoint) +
             " " + constantText(policy.maxRepairAttempts) + " " + constantText(policy.requestTimeoutSeconds) +
             " " + constantText(policy.circuitBreakerThreshold) + " " + constantText(policy.cooldownSeconds),
         "3 3 1 90 3 300"},
        {"background prefetch",
         constantText(prefetch.maxConcurrentResolutions) + " " +
             constantText(prefetch.interRequestDelayRange.lowerBound) + " " +
             constantText(prefetch.interRequestDelayRange.upperBound),
         "3 0 0"},
        {"the editor's provider", model->modelEditor().state().selectedProvider.id(), "deepseek"},
    };
    // Uses EXPECT, not ASSERT, so one run lists every constant that differs, each with its name.
    for (const auto& constant : constants) {
        EXPECT_EQ(constant.actual, constant.expected) << constant.name;
    }
}

} // namespace
} // namespace vellicor
