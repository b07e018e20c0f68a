// The application state on the database of one year of use (see
// Support/YearOfUseDatabase.h). Goals: construction under 300 ms; once the
// event loop runs, the main thread never busy for more than 8 ms at a stretch.
//
// "construction": the live services over the year's database (opened, no
// migration, no catalogue import), then AppModel (its concerns, the cached
// model library). It runs on the main thread before the event loop starts,
// so it is one stretch of its own.
// "longest stretch" (counter longest_stretch_ms): the longest single event
// the main thread handled after construction, up to the state's first reload.
// The reload is the next step of the state; it goes into `firstReload`.
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/CoreServices.h"
#include "Platform/SecretStore.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "Support/YearOfUseDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include <QCoreApplication>

namespace vellicor {
namespace {

// Measures how long the main thread takes to handle each event.
class StretchMeasuringApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QCoreApplication::notify(receiver, event);
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        return handled;
    }

    std::chrono::steady_clock::duration longest{};
};

StretchMeasuringApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "AppModelBench";
    static char* argv[] = {name, nullptr};
    static StretchMeasuringApplication application(argc, argv);
    return application;
}

class BenchSecretStore final : public SecretStore {
public:
    void save(const std::string& secret, const std::string& account) override {
        std::lock_guard lock(m_mutex);
        m_secrets[account] = secret;
    }
    std::optional<std::string> load(const std::string& account) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_secrets.find(account);
        return found == m_secrets.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void deleteSecret(const std::string& account) noexcept override {
        std::lock_guard lock(m_mutex);
        m_secrets.erase(account);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets; // guarded by m_mutex
};

class BenchDesktop final : public DesktopServices {
public:
    void openURL(const QUrl&) override {}
    void revealInFileManager(const QString&) override {}
    QCoro::Task<std::optional<QString>> chooseFolder(QString) override { co_return std::nullopt; }
    void showAlert(const QString&, const QString&) override {}
};

struct YearOfUseState {
    bench::BenchSandbox sandbox;
    AppPaths paths = sandbox.paths("year");

    YearOfUseState() { bench::buildYearOfUseDatabase(paths); }

    // The live services, except that nothing may reach the keyring and the
    // catalogues are the year's (so opening imports nothing).
    std::unique_ptr<AppModel> construct() const {
        auto environment = CoreEnvironment::live(paths, std::nullopt);
        environment.catalogs = bench::yearOfUseCatalogs();
        environment.secretStore = std::make_shared<BenchSecretStore>();
        environment.now = [] { return bench::yearOfUseNow(); };
        ShellServices shellServices{std::make_shared<const LaunchAtLoginService>(sandbox.root() / "autostart",
                                                                                 "/usr/bin/VellicorApp"),
                                    std::make_shared<UpdateService>(UpdateService::live()),
                                    AppInfoProvider::live()};
        auto stateEnvironment = StateEnvironment::live(std::make_shared<BenchDesktop>());
        stateEnvironment.now = environment.now;
        return std::make_unique<AppModel>(CoreServices::build(environment), std::move(shellServices),
                                          std::move(stateEnvironment), ModelLibraryDocument::bundled());
    }
};

// The state's first reload from the database goes here once the state has
// one; until then the event loop only delivers what construction announced.
void firstReload(AppModel&) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void appModelConstruction(benchmark::State& state) {
    auto& application = benchApplication();
    static const YearOfUseState year;
    std::chrono::steady_clock::duration longest{};
    for (auto _ : state) {
        auto model = year.construct();
        state.PauseTiming();
        application.longest = {};
        firstReload(*model);
        longest = std::max(longest, application.longest);
        model.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["longest_stretch_ms"] = std::chrono::duration<double, std::milli>(longest).count();
}
BENCHMARK(appModelConstruction)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellicor
