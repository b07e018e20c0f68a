#pragma once

#include "Domain/ModelLibraryDocument.h"
#include "Pipeline/CoreServices.h"
#include "State/AppModel.h"
#include "Support/FakeClock.h"
#include "Support/LoopbackServer.h"
#include "Support/TemporaryDirectory.h"

#include "StateSupport/FakeDesktopServices.h"
#include "StateSupport/FakeStateTimers.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace vellicor::test {

// A model library of one provider "deepseek" at `baseURL` with the model
// "deepseek-chat" (or a provider "qwen" when `withDeepSeek` is false).
ModelLibraryDocument stateTestLibrary(std::int64_t version,
                                      const std::string& baseURL = "https://api.deepseek.com",
                                      bool withDeepSeek = true);

// The application state built from fakes: the services of a loopback
// environment (the cloud service at the loopback server's "/cloud", or none)
// over an in-memory keyring, fake timers on a fake clock, a fake desktop and
// a worker pool of its own, as large as the live one whatever the cores.
// The process-wide model library is put back after each test.
class AppModelTest : public SandboxTest {
protected:
    AppModelTest();
    ~AppModelTest() override;

    // The services of the loopback environment.
    CoreServices coreServices(bool withCloudService = true);
    std::unique_ptr<AppModel> makeModel(const ModelLibraryDocument& builtIn, bool withCloudService = true);
    std::unique_ptr<AppModel> makeModel() { return makeModel(stateTestLibrary(1)); }
    // Where the state looks for the cached model library.
    std::filesystem::path modelCatalogFile() const;
    // Serves "/deepseek/chat/completions" on the loopback server as a chat
    // provider that answers "ok" to the key "sk-good" and refuses every
    // other key (401, "invalid api key"). Call before the first request.
    void serveDeepSeekChat();

    LoopbackServer m_server;
    FakeClock m_clock;
    std::shared_ptr<FakeStateTimers> m_timers = std::make_shared<FakeStateTimers>(m_clock);
    std::shared_ptr<FakeDesktopServices> m_desktop = std::make_shared<FakeDesktopServices>();

private:
    ModelLibraryDocument m_savedLibrary;
};

// Limits the state's workers to one and holds it at the place of the queue
// where it was made: work queued after it waits, in order, until it opens
// (or is destroyed).
class WorkerGate {
public:
    explicit WorkerGate(AppModel& model);
    ~WorkerGate() { open(); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;
    void open();

private:
    std::shared_ptr<std::promise<void>> m_opened = std::make_shared<std::promise<void>>();
    bool m_isOpen = false;
};

} // namespace vellicor::test
