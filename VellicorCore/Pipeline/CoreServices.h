#pragma once

#include "Platform/Required.h"
#include "Storage/AppPaths.h"

#include <optional>
#include <string>

namespace vellicor {

class AccountService;
class AppDatabase;
class AppPipeline;
class ChatGPTAuthService;
class ChatGPTSubscriptionService;
class CloudPoolService;
class FeedbackService;
class GlobalRequestCoordinator;
class HttpClient;
class ModelLibraryService;
class NotionClient;
class PDFDownloadCoordinator;
class RenderService;
class SecretStore;
class SharedCredentialService;
class TopicTrackingService;
class ZoteroConnectorClient;
class ZoteroWebAPIClient;
struct CoreEnvironment;

// Every long-lived service of the application, built in one place and handed
// to the application state, which keeps it for the life of the process.
// Each service is built once and shared by reference: the OpenAlex client
// and the full-text resolver inside the run engine share one request pacer,
// and every client shares one HTTP session. Leaving a service out does not
// compile; tests build it from an environment of loopback addresses and
// fakes, and may replace single services afterwards.
struct CoreServices {
    AppPaths paths;
    // The companion cloud service; absent when the deployment has none.
    std::optional<std::string> cloudServiceBaseURL;
    Required<HttpClient> session;
    Required<SecretStore> secretStore;
    Required<AppDatabase> database;
    // The global credentials and, beside them, the ChatGPT account store.
    Required<SharedCredentialService> credentialService;
    Required<ChatGPTAuthService> chatGPTAuth;
    Required<AccountService> accountService;
    // The pacer of OpenAlex requests and full-text resolutions, and the
    // pacer of publisher PDF downloads.
    Required<GlobalRequestCoordinator> requestCoordinator;
    Required<PDFDownloadCoordinator> downloadCoordinator;
    // Report drawing and printing (the printer list of the settings).
    Required<const RenderService> renderService;
    Required<const NotionClient> notionClient;
    Required<const ZoteroConnectorClient> zoteroClient;
    Required<const ZoteroWebAPIClient> zoteroWebClient;
    // The run engine; report delivery reaches the state only through it.
    Required<AppPipeline> pipeline;
    Required<const FeedbackService> feedbackService;
    Required<const ModelLibraryService> modelLibraryService;
    Required<const ChatGPTSubscriptionService> chatGPTSubscriptionService;
    Required<const CloudPoolService> cloudPoolService;
    Required<const TopicTrackingService> topicTrackingService;

    // Builds every service over the environment, in the order of their
    // dependence: the database first (opened, migrated and seeded; blocks),
    // the credentials, the account, the clients, the full-text resolver and
    // the run engine. Sends no request and starts no thread. Throws the
    // database's AppError when it cannot be opened.
    static CoreServices build(const CoreEnvironment& environment);

    // The application's services: build(CoreEnvironment::live(...)).
    static CoreServices live(const AppPaths& paths, std::optional<std::string> cloudServiceBaseURL);
};

} // namespace vellicor
