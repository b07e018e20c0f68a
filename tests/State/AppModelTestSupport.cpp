/*
 * Builds an AppModel for state tests with its files, servers, clock and waits under the test's
 * control. makeModel sets up the desktop side and calls coreServices, which passes the sandbox,
 * the test server's base URL and the test clock to stateCoreEnvironment. The constructor starts
 * that server, so its address is there when a model is built. The destructor stops it and puts
 * back the model library saved at the start, because the registry is shared by the whole process.
 */
#include "AppModelTestSupport.h"

#include "Domain/ModelLibraryRegistry.h"
#include "Domain/ProviderModelOption.h"
#include "Pipeline/CoreEnvironment.h"
#include "Support/InMemorySecretStore.h"
#include "Support/PDFReaders.h"

#include <QThreadPool>

#include <chrono>
#include <stop_token>

namespace vellicor::test {

namespace {

// The seed holds no entries, so a test sees just the catalog rows it inserts itself.
class StateJournalCatalog final : public JournalCatalogSource {
public:
    std::string fingerprint() const override { return "state-journals"; }
    JournalCatalogSeedPayload load() const override { return {{}, "state-journals", 0}; }
};

class StateTopicCatalog final : public TopicCatalogSource {
public:
    std::string fingerprint() const override { return "state-topics"; }
    TopicCatalogSeedPayload load() const override { return {{}, "state-topics", 0}; }
};

CoreEnvironment stateCoreEnvironment(const std::filesystem::path& sandbox, const std::string& baseURL,
                                     bool withCloudService, NowFunction now) {
    PrintToolSettings printTools;
    // Both tools are looked for inside the sandbox, so the machine's own lp and lpstat are not the
    // ones configured.
    printTools.lpPath = sandbox / "no-cups" / "lp";
    printTools.lpstatPath = sandbox / "no-cups" / "lpstat";
    // Waiting costs no time here: sleep returns at once, randomDelay takes the low end of its
    // range, and both pacing policies are unthrottled. Each service gets its own path prefix on
    // the one server.
    CoreEnvironment environment{
        .paths = AppPaths::live({sandbox / "home", sandbox / "data", sandbox / "config"}),
        .catalogs = {std::make_shared<StateJournalCatalog>(), std::make_shared<StateTopicCatalog>()},
        .session = makeTestHttpClient(),
        .secretStore = std::make_shared<InMemorySecretStore>(),
        .cloudServiceBaseURL =
            withCloudService ? std::optional<std::string>(baseURL + "/cloud") : std::nullopt,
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
    return environment;
}

} // namespace

// The flag swaps the id, display name and model together, so two libraries can differ in provider
// as well as in version.
ModelLibraryDocument stateTestLibrary(std::int64_t version, const std::string& baseURL, bool withDeepSeek) {
    ModelLibraryProvider provider;
    provider.id = withDeepSeek ? "deepseek" : "qwen";
    provider.displayName = withDeepSeek ? "DeepSeek" : "通义千问";
    provider.baseURL = baseURL;
    provider.wireProtocol = "chat_completions";
    provider.authHeader = "Authorization";
    provider.authPrefix = "Bearer ";
    provider.maxTokensField = "max_tokens";
    provider.models = {ProviderModelOption{withDeepSeek ? "deepseek-chat" : "qwen-plus",
                                           withDeepSeek ? "DeepSeek Chat" : "Qwen Plus", std::nullopt,
                                           std::nullopt}};
    return ModelLibraryDocument{1, version, "2026-01-15", {provider}};
}

AppModelTest::AppModelTest()
    : m_savedLibrary(ModelLibraryRegistry::snapshot()) {
    m_server.start();
}

AppModelTest::~AppModelTest() {
    m_server.stop();
    ModelLibraryRegistry::replace(m_savedLibrary);
}

CoreServices AppModelTest::coreServices(bool withCloudService) {
    return CoreServices::build(
        stateCoreEnvironment(sandbox(), m_server.baseURL(), withCloudService, m_clock.function()));
}

// This has to follow the data directory given to AppPaths in stateCoreEnvironment.
std::filesystem::path AppModelTest::modelCatalogFile() const {
    return sandbox() / "data" / "Vellicor" / "model_catalog.json";
}

std::unique_ptr<AppModel> AppModelTest::makeModel(const ModelLibraryDocument& builtIn,
                                                  bool withCloudService) {
    StateEnvironment environment;
    environment.desktop = m_desktop;
    environment.timers = m_timers;
    environment.now = m_clock.function();
    environment.calendar = LocalCalendar("Asia/Shanghai");
    // The count lives in the closure, so ids are unique and repeatable within a model: the first
    // ends in 100000000001, the second in 100000000002. Starting from a twelve-digit number keeps
    // the last group at its full length.
    environment.makeUUID = [count = 0]() mutable {
        return "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++count);
    };
    // A pool of its own lets a test limit or block this model's workers without touching Qt's
    // global pool.
    environment.workers = std::make_shared<QThreadPool>();
    ShellServices shellServices{std::make_shared<const LaunchAtLoginService>(
                                    sandbox() / "config" / "autostart", "/usr/bin/VellicorApp"),
                                std::make_shared<UpdateService>(UpdateService::live()),
                                AppInfoProvider{"0.1.0", "7", "Linux"}};
    return std::make_unique<AppModel>(coreServices(withCloudService), std::move(shellServices),
                                      std::move(environment), builtIn);
}

} // namespace vellicor::test
