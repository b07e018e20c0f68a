/*
 * Wires the application's object graph from one environment value. The database, credentials,
 * account and the two pacers come first, then the report clients and the full-text resolver, and
 * the run engine last, since its constructor takes most of the others. Sharing is by shared_ptr:
 * passing the same local to several constructors is what makes them use one session, one pacer or
 * one account. Fixed limits of the application sit in the helpers and constants at the top, while
 * everything a test may replace comes from the environment.
 */
#include "Pipeline/CoreServices.h"

#include "ChatGPT/ChatGPTAuthService.h"
#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Cloud/AccountService.h"
#include "Cloud/CloudPoolService.h"
#include "Cloud/FeedbackService.h"
#include "Cloud/KeyringDeviceIdentifier.h"
#include "Cloud/TopicTrackingService.h"
#include "LLM/LLMService.h"
#include "LLM/ModelLibraryService.h"
#include "Pipeline/AppPipeline.h"
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/DestinationReportDelivery.h"
#include "Platform/HttpClient.h"
#include "Platform/SecretStore.h"
#include "Reports/DestinationService.h"
#include "Reports/NotionClient.h"
#include "Reports/RenderService.h"
#include "Reports/ReportBuilder.h"
#include "Retrieval/AppDatabaseFullTextStore.h"
#include "Retrieval/FullTextResolverService.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/OpenAlexClient.h"
#include "Retrieval/PDFDownloadCoordinator.h"
#include "Retrieval/UnpaywallClient.h"
#include "Retrieval/UnpaywallRequestGate.h"
#include "Storage/AppDatabase.h"
#include "Storage/PDFCacheFolder.h"
#include "Storage/SharedCredentialService.h"
#include "Zotero/ZoteroConnectorClient.h"
#include "Zotero/ZoteroWebAPIClient.h"

#include <memory>

namespace vellicor {
namespace {

constexpr std::string_view notionAPIVersion = "2026-03-11";
// OpenAlex pages a topic or keyword subscription reads at most.
constexpr int topicFetchMaxPages = 5;
// Seconds between two Unpaywall request starts.
constexpr double unpaywallRequestSpacing = 1.0;

// Reports are drawn on A4 with the application's margins.
ReportPDFRenderer applicationReportRenderer() {
    // Only three margins are set; the rest of the layout, the page size included, keeps the
    // defaults of Layout.
    ReportPDFRenderer::Layout layout;
    layout.topMargin = 48;
    layout.rightMargin = 54;
    layout.bottomMargin = 52;
    return ReportPDFRenderer(ReportPDFRenderer::Theme{}, layout, BrandAssetBundle());
}

// Page sampling of full-text analyses: 1400 px wide pages, 2000 characters
// of text per page and 12000 in all; the resolver and the run engine read
// cached files alike.
PDFIngestionService applicationPageSampling(const PDFReaderProcess& reader) {
    // The two text caps work together: six pages that each fill their 2000 characters already
    // reach the total of 12000.
    PDFIngestionService sampling;
    sampling.renderWidth = 1400;
    sampling.maxExtractedCharactersPerPage = 2000;
    sampling.maxCombinedTextCharacters = 12000;
    sampling.reader = reader;
    return sampling;
}

// Overrides five fields of a default policy and leaves the others as they are. Only the full-text
// resolver receives the result, so a changed limit here does not touch the pacing of the two
// coordinators.
FullTextDownloadProtectionPolicy applicationDownloadProtection() {
    FullTextDownloadProtectionPolicy policy;
    policy.unpaywallDailyLookupLimit = 200;
    policy.pdfHostDailyAttemptLimit = 12;
    policy.highRiskManualDailyAttemptLimit = 3;
    policy.landingPageWarmupTimeout = 20;
    policy.highRiskManualMinimumRetryAfter = 900;
    return policy;
}

} // namespace

// Locals are declared in the order of their use, so moving one up can break a constructor that
// takes an earlier one. A second call with the same environment gives new services over the same
// session and secret store.
CoreServices CoreServices::build(const CoreEnvironment& environment) {
    const AppPaths& paths = environment.paths;
    const std::shared_ptr<HttpClient> session = environment.session;
    const std::shared_ptr<SecretStore> secretStore = environment.secretStore;

    auto database = std::make_shared<AppDatabase>(paths, environment.catalogs, environment.now);
    auto chatGPTAuth = std::make_shared<ChatGPTAuthService>(secretStore, paths.chatGPTAccountsPath(), session,
                                                            environment.chatGPTEndpoints, environment.now);
    auto credentials = std::make_shared<SharedCredentialService>(
        sharedPart(database, &AppDatabase::sharedCredentials), secretStore, environment.now);
    auto account = std::make_shared<AccountService>(session, secretStore, environment.cloudServiceBaseURL,
                                                    keyringDeviceIdentifier(secretStore), environment.now);
    auto requestCoordinator = std::make_shared<GlobalRequestCoordinator>(
        environment.requestPacing, environment.sleep, environment.randomDelay);
    // Takes two clocks: the steady one is fixed here, and only the other follows the environment's
    // `now`. A test that replaces `now` alone leaves the steady one real.
    auto downloadCoordinator = std::make_shared<PDFDownloadCoordinator>(
        environment.downloadPacing, environment.sleep, GlobalRequestCoordinator::steadyNow(),
        environment.randomDelay, environment.now);

    auto render = std::make_shared<const RenderService>(applicationReportRenderer(), environment.printTools,
                                                        environment.printFolder, makeUUIDString,
                                                        RenderService::PrinterNamesFunction{});
    auto notion = std::make_shared<const NotionClient>(session, environment.notionBaseURL,
                                                       std::string(notionAPIVersion));
    auto zotero = std::make_shared<const ZoteroConnectorClient>(
        session, PDFCacheFolder(paths.paperPDFCacheDirectory), environment.zoteroConnectorBaseURL);
    auto zoteroWeb = std::make_shared<const ZoteroWebAPIClient>(session, environment.zoteroWebBaseURL,
                                                                environment.zoteroLocalStorageDirectory);
    // Not among the returned services: the run engine reaches it through
    // DestinationReportDelivery. It draws with the same RenderService that the caller receives.
    auto destinations =
        std::make_shared<const DestinationService>(render, credentials, *notion, paths.reportsDirectory);

    const PDFIngestionService sampling = applicationPageSampling(environment.pdfReader);
    // Moved into the resolver below, its only user, together with its gate. At one second between
    // starts, the daily allowance of 200 lookups needs at least 199 seconds.
    UnpaywallClient unpaywall(
        session,
        std::make_shared<UnpaywallRequestGate>(unpaywallRequestSpacing, environment.now, environment.sleep),
        environment.unpaywallBaseURL, environment.now);
    // The request coordinator has to be the same object the OpenAlex client gets below; with two,
    // each would pace its own requests without knowing of the other's.
    auto resolver = std::make_shared<const FullTextResolverService>(
        std::make_shared<AppDatabaseFullTextStore>(database), paths, std::move(unpaywall), session, sampling,
        requestCoordinator, downloadCoordinator, FullTextFetchRetryPolicy::standard(),
        applicationDownloadProtection(), environment.sleep, environment.now, environment.openAlexBaseURL);

    LLMServiceOptions modelOptions;
    // An absent address becomes empty text here and for the model library, whereas the account and
    // feedback services receive the optional itself.
    modelOptions.cloudServiceBaseURL = environment.cloudServiceBaseURL.value_or("");
    // A run outlasts a grant: every cloud request asks the account for a
    // current one.
    modelOptions.cloudGrant = [account](std::stop_token stop) {
        // The account is captured by value, so the callback shares its ownership and stays valid
        // after build has returned; a captured reference to the local would dangle.
        return account->cloudAuthorization(std::move(stop));
    };
    modelOptions.chatGPTAuth = chatGPTAuth;
    modelOptions.subscriptionEndpoint = environment.chatGPTSubscriptionEndpoint;
    modelOptions.now = environment.now;

    // The model options are moved away in this initializer, so every option must be set above it.
    // Both sleeps of the engine are the environment's, the one the pacers, the gate and the
    // resolver also get, so a single fake removes all these waits.
    auto pipeline = std::make_shared<AppPipeline>(AppPipeline::Services{
        .database = database,
        .openAlexClient = std::make_shared<const OpenAlexClient>(
            session, requestCoordinator, topicFetchMaxPages, environment.openAlexBaseURL),
        .credentialService = credentials,
        .accountService = account,
        .llmService = std::make_shared<const LLMService>(session, std::move(modelOptions)),
        .llmExecutionPolicy = AppPipeline::defaultLLMExecutionPolicy(),
        .dispatchSleep = environment.sleep,
        .reportBuilder = std::make_shared<const ReportBuilder>(),
        .delivery = std::make_shared<const DestinationReportDelivery>(destinations),
        .pdfIngestionService = sampling,
        .fullTextResolverService = resolver,
        .now = environment.now,
        .fullTextPrefetchPolicy = FullTextPrefetchPolicy{3, {0.0, 0.0}},
        .prefetchSleep = environment.sleep,
        .randomDelayProvider = environment.randomDelay,
    });

    // The five services created in place depend on nothing else built here, only on the session
    // and environment values. The resolver, the OpenAlex client and the LLM service are not
    // returned; the run engine holds them.
    return CoreServices{
        .paths = paths,
        .cloudServiceBaseURL = environment.cloudServiceBaseURL,
        .session = session,
        .secretStore = secretStore,
        .database = database,
        .credentialService = credentials,
        .chatGPTAuth = chatGPTAuth,
        .accountService = account,
        .requestCoordinator = requestCoordinator,
        .downloadCoordinator = downloadCoordinator,
        .renderService = render,
        .notionClient = notion,
        .zoteroClient = zotero,
        .zoteroWebClient = zoteroWeb,
        .pipeline = pipeline,
        .feedbackService = std::make_shared<const FeedbackService>(session, environment.cloudServiceBaseURL),
        .modelLibraryService = std::make_shared<const ModelLibraryService>(
            session, environment.cloudServiceBaseURL.value_or(""), paths.modelCatalogPath()),
        .chatGPTSubscriptionService = std::make_shared<const ChatGPTSubscriptionService>(
            session, environment.chatGPTSubscriptionEndpoint),
        .cloudPoolService = std::make_shared<const CloudPoolService>(session),
        .topicTrackingService = std::make_shared<const TopicTrackingService>(session),
    };
}

// The environment is a temporary that ends with this statement, so no service may keep a reference
// or pointer into it; build has to hand out copies and shared pointers.
CoreServices CoreServices::live(const AppPaths& paths, std::optional<std::string> cloudServiceBaseURL) {
    return build(CoreEnvironment::live(paths, std::move(cloudServiceBaseURL)));
}

} // namespace vellicor
