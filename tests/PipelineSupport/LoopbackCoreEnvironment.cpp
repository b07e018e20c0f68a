/*
 * Builds a CoreEnvironment that sends service calls to baseURL, keeps files below the sandbox and
 * takes its session, secret store and clock from the caller. The service addresses are baseURL
 * with a fixed suffix appended as plain text, so baseURL must come without a trailing slash: one
 * ending in "/" would give "//cloud".
 */
#include "PipelineSupport/LoopbackCoreEnvironment.h"

#include "Platform/HttpClient.h"
#include "Platform/SecretStore.h"
#include "Support/PDFReaders.h"

namespace vellicor::test {

CoreEnvironment loopbackCoreEnvironment(const std::filesystem::path& sandbox, CatalogSources catalogs,
                                        const std::string& baseURL, std::shared_ptr<HttpClient> session,
                                        std::shared_ptr<SecretStore> secretStore, NowFunction now) {
    PrintToolSettings printTools;
    // Full paths below the sandbox, so an lp installed on the machine cannot be picked up instead.
    printTools.lpPath = sandbox / "no-cups" / "lp";
    printTools.lpstatPath = sandbox / "no-cups" / "lpstat";
    // Designated initializers have to follow the order in which CoreEnvironment declares its
    // fields. The sleep given here returns at once without looking at its stop token, and
    // randomDelay takes the lower bound, so repeated runs get the same delay.
    return CoreEnvironment{
        .paths = AppPaths::live({sandbox / "home", sandbox / "data", sandbox / "config"}),
        .catalogs = std::move(catalogs),
        .session = std::move(session),
        .secretStore = std::move(secretStore),
        .cloudServiceBaseURL = baseURL + "/cloud",
        .openAlexBaseURL = baseURL + "/openalex/",
        .unpaywallBaseURL = baseURL + "/unpaywall/",
        .notionBaseURL = baseURL + "/notion/v1",
        .zoteroConnectorBaseURL = baseURL + "/zotero-connector/",
        .zoteroWebBaseURL = baseURL + "/zotero/",
        .zoteroLocalStorageDirectory = sandbox / "zotero" / "storage",
        .chatGPTEndpoints = {"https://auth.chatgpt.test", "https://api.chatgpt.test/v1"},
        .chatGPTSubscriptionEndpoint = "https://api.chatgpt.test/v1",
        .printTools = std::move(printTools),
        .printFolder = sandbox / "print",
        .pdfReader = builtPDFReader(),
        .now = std::move(now),
        .sleep = [](std::chrono::nanoseconds, std::stop_token) {},
        .randomDelay = [](SecondsRange range) { return range.lowerBound; },
        .requestPacing = GlobalRequestCoordinatorPolicies::unthrottled(),
        .downloadPacing = PDFDownloadCoordinatorPolicy::unthrottled(),
    };
}

} // namespace vellicor::test
