#pragma once

#include "ChatGPT/ChatGPTOAuthEndpoints.h"
#include "Platform/Clock.h"
#include "Platform/ContinuousSleep.h"
#include "Platform/PDFReaderProcess.h"
#include "Platform/Required.h"
#include "Reports/PrintToolSettings.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/GlobalRequestLanePolicy.h"
#include "Retrieval/PDFDownloadCoordinatorPolicy.h"
#include "Storage/AppPaths.h"
#include "Storage/CatalogSources.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vellicor {

class HttpClient;
class SecretStore;

// What the application's services are built from: the file locations, the
// addresses of the outside services, the one HTTP session and secret store,
// and the clock, pauses and pacing. `live` gives the application's own;
// tests point the addresses at loopback servers, pass a session that trusts
// the test authority, an in-memory secret store, fake CUPS tools and a fake
// clock. A plain value.
struct CoreEnvironment {
    AppPaths paths;
    // The catalogues the database opening imports.
    CatalogSources catalogs;
    // The one HTTP session every client shares.
    Required<HttpClient> session;
    Required<SecretStore> secretStore;
    // The companion cloud service; absent when the deployment has none.
    std::optional<std::string> cloudServiceBaseURL;

    std::string openAlexBaseURL;
    std::string unpaywallBaseURL;
    std::string notionBaseURL;
    std::string zoteroConnectorBaseURL;
    std::string zoteroWebBaseURL;
    // The "storage" folder of the local Zotero data folder; absent when none was found.
    std::optional<std::filesystem::path> zoteroLocalStorageDirectory;
    ChatGPTOAuthEndpoints chatGPTEndpoints;
    std::string chatGPTSubscriptionEndpoint;
    // The CUPS tools and the folder of temporary print files.
    PrintToolSettings printTools;
    std::filesystem::path printFolder;
    // Where downloaded PDFs are read.
    PDFReaderProcess pdfReader;

    NowFunction now;
    // Every pause of the services (pacing, retries, the dispatch spacing).
    SleepFunction sleep;
    GlobalRequestCoordinator::RandomDelayFunction randomDelay;
    GlobalRequestCoordinatorPolicies requestPacing;
    PDFDownloadCoordinatorPolicy downloadPacing;

    // The application's environment: the public services' addresses, the
    // desktop keyring ("VellicorApp"), the catalogues of the resource files
    // (complete ones in the application folder's "Resources" take the place
    // of the abridged built-in ones), the system's CUPS tools and PDF reader,
    // the system clock, real pauses and the live pacing. Reads the Zotero
    // profile to find its data folder; sends nothing.
    static CoreEnvironment live(AppPaths paths, std::optional<std::string> cloudServiceBaseURL);
};

} // namespace vellicor
