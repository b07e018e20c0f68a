/*
 * Builds an AppModel from loopback services, fakes and a worker pool of its own, and provides a
 * gate that holds its background work. The fixture starts the server in its constructor, so the
 * base URL is ready when makeModel builds the core services. It shares its timers and desktop with
 * the model by pointer, so a test can move time or read the recorded alerts after the model was
 * made.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "PipelineSupport/LoopbackCoreEnvironment.h"

#include "Domain/ModelLibraryRegistry.h"
#include "Domain/ProviderModelOption.h"
#include "Pipeline/CoreEnvironment.h"
#include "State/StateEnvironment.h"
#include "Support/InMemorySecretStore.h"

#include <QThreadPool>

namespace vellicor::test {

namespace {

// An empty catalog. The fingerprint and the payload carry the same string, and the two must stay
// equal if one is changed.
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

} // namespace

ModelLibraryDocument stateTestLibrary(std::int64_t version, const std::string& baseURL, bool withDeepSeek) {
    ModelLibraryProvider provider;
    provider.id = withDeepSeek ? "deepseek" : "qwen";
    provider.displayName = withDeepSeek ? "DeepSeek" : "通义千问";
    provider.baseURL = baseURL;
    provider.wireProtocol = "chat_completions";
    provider.authHeader = "Authorization";
    provider.authPrefix = "Bearer ";
    provider.maxTokensField = "max_tokens";
    // The flag switches id, names and model together; the wire protocol and the header fields are
    // the same for both providers.
    provider.models = {ProviderModelOption{withDeepSeek ? "deepseek-chat" : "qwen-plus",
                                           withDeepSeek ? "DeepSeek Chat" : "Qwen Plus", std::nullopt,
                                           std::nullopt}};
    return ModelLibraryDocument{1, version, "2026-01-15", {provider}};
}

// The snapshot is taken before the body runs, and so before a test can build a model or replace
// the library.
AppModelTest::AppModelTest()
    : m_savedLibrary(ModelLibraryRegistry::snapshot()) {
    m_server.start();
}

AppModelTest::~AppModelTest() {
    m_server.stop();
    ModelLibraryRegistry::replace(m_savedLibrary);
}

CoreServices AppModelTest::coreServices(bool withCloudService) {
    auto environment = loopbackCoreEnvironment(
        sandbox(), {std::make_shared<StateJournalCatalog>(), std::make_shared<StateTopicCatalog>()},
        m_server.baseURL(), makeTestHttpClient(), std::make_shared<InMemorySecretStore>(),
        m_clock.function());
    if (!withCloudService) {
        // Removes only the cloud service; the other loopback services stay as they are.
        environment.cloudServiceBaseURL = std::nullopt;
    }
    return CoreServices::build(environment);
}

std::filesystem::path AppModelTest::modelCatalogFile() const {
    return sandbox() / "data" / "Vellicor" / "model_catalog.json";
}

void AppModelTest::serveDeepSeekChat() {
    m_server.server().Post("/deepseek/chat/completions", [](const httplib::Request& request,
                                                            httplib::Response& response) {
        // Compares the whole header, so the "Bearer " prefix set in stateTestLibrary is part of
        // what must match.
        if (request.get_header_value("Authorization") != "Bearer sk-good") {
            response.status = 401;
            response.set_content(R"({"error":{"message":"invalid api key"}})", "application/json");
            return;
        }
        response.set_content(
            R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"ok"},"finish_reason":"stop"}]})",
            "application/json");
    });
}

std::unique_ptr<AppModel> AppModelTest::makeModel(const ModelLibraryDocument& builtIn,
                                                  bool withCloudService) {
    StateEnvironment environment;
    environment.desktop = m_desktop;
    environment.timers = m_timers;
    environment.now = m_clock.function();
    // A fixed time zone keeps calendar days the same on every machine.
    environment.calendar = LocalCalendar("Asia/Shanghai");
    // Ids count up from one for each model: the first ends in 100000000001, the second in
    // 100000000002. The large base keeps the last group at the twelve digits of a UUID.
    environment.makeUUID = [count = 0]() mutable {
        return "00000000-0000-4000-8000-" + std::to_string(100000000000 + ++count);
    };
    // Sized like the live pool: a default pool takes its size from the cores the
    // process may use, and on two cores the tests that keep three background
    // tasks busy at once would wait for a thread for ever.
    environment.workers = std::make_shared<QThreadPool>();
    environment.workers->setMaxThreadCount(StateEnvironment::maximumWorkers);
    ShellServices shellServices{std::make_shared<const LaunchAtLoginService>(
                                    sandbox() / "config" / "autostart", "/usr/bin/VellicorApp"),
                                std::make_shared<UpdateService>(UpdateService::live()),
                                AppInfoProvider{"0.1.0", "7", "Linux"}};
    return std::make_unique<AppModel>(coreServices(withCloudService), std::move(shellServices),
                                      std::move(environment), builtIn);
}

// The limit is lowered first, so the blocking task takes the one thread, or waits behind work
// already running. The task holds its own shared future and does not refer to the gate. Opening
// does not raise the limit again, so later work still runs one task at a time.
WorkerGate::WorkerGate(AppModel& model) {
    auto& workers = *model.context().environment().workers;
    workers.setMaxThreadCount(1);
    workers.start([opened = m_opened->get_future().share()] { opened.wait(); });
}

void WorkerGate::open() {
    // The destructor calls this again after an explicit open, and setting a promise twice would
    // throw.
    if (!m_isOpen) {
        m_isOpen = true;
        m_opened->set_value();
    }
}

} // namespace vellicor::test
