/*
 * Assembles the production settings the services are built from. The resource locator and the
 * Zotero storage folder are worked out first, because both catalogue loaders share the one and the
 * other may be absent; a single designated initializer then fills the value. Service addresses
 * come from constants of the client classes, so each stays beside the client that uses it, while
 * the caller supplies only the paths and the cloud address.
 */
#include "Pipeline/CoreEnvironment.h"

#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Platform/CurlHttpClient.h"
#include "Platform/KeychainService.h"
#include "Platform/ResourceLocator.h"
#include "Reports/NotionClient.h"
#include "Reports/RenderService.h"
#include "Retrieval/JournalCatalogResourceLoader.h"
#include "Retrieval/OpenAlexClient.h"
#include "Retrieval/TopicCatalogResourceLoader.h"
#include "Retrieval/UnpaywallClient.h"
#include "Zotero/ZoteroConnectorClient.h"
#include "Zotero/ZoteroLocalDataDirectory.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <memory>

namespace vellicor {

CoreEnvironment CoreEnvironment::live(AppPaths paths, std::optional<std::string> cloudServiceBaseURL) {
    // Must run before the initializer below moves `paths` away. With an application folder /a, the
    // locator is given /a/Resources.
    const auto resources = ResourceLocator::standard(paths.appSupportDirectory / "Resources");
    std::optional<std::filesystem::path> zoteroStorage;
    // Without a data directory the optional stays empty, rather than holding a bare relative
    // "storage" path.
    if (const auto dataDirectory = ZoteroLocalDataDirectory::defaultDirectory()) {
        zoteroStorage = *dataDirectory / "storage";
    }
    return CoreEnvironment{
        .paths = std::move(paths),
        .catalogs = {std::make_shared<JournalCatalogResourceLoader>(resources),
                     std::make_shared<TopicCatalogResourceLoader>(resources)},
        .session = std::make_shared<CurlHttpClient>(),
        .secretStore = std::make_shared<KeychainService>(),
        .cloudServiceBaseURL = std::move(cloudServiceBaseURL),
        .openAlexBaseURL = std::string(OpenAlexClient::publicBaseURL),
        .unpaywallBaseURL = std::string(UnpaywallClient::publicBaseURL),
        .notionBaseURL = std::string(NotionClient::publicBaseURL),
        .zoteroConnectorBaseURL = std::string(ZoteroConnectorClient::defaultBaseURL),
        .zoteroWebBaseURL = std::string(ZoteroWebAPIClient::publicBaseURL),
        .zoteroLocalStorageDirectory = std::move(zoteroStorage),
        .chatGPTEndpoints = {},
        .chatGPTSubscriptionEndpoint = std::string(ChatGPTSubscriptionService::defaultEndpoint),
        .printTools = {},
        .printFolder = RenderService::userPrintFolder(),
        .pdfReader = PDFReaderProcess::standard(),
        .now = systemNow(),
        .sleep = continuousSleepFunction(),
        .randomDelay = GlobalRequestCoordinator::defaultRandomDelayProvider(),
        .requestPacing = GlobalRequestCoordinatorPolicies::live(),
        .downloadPacing = PDFDownloadCoordinatorPolicy::live(),
    };
}

} // namespace vellicor
