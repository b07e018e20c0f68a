// The application state on the database of one year of use (see
// Support/YearOfUseDatabase.h). Goals: construction under 300 ms; once the
// event loop runs, the main thread never busy for more than 8 ms at a stretch.
//
// "construction": the live services over the year's database (opened, no
// migration, no catalogue import), then AppModel (its concerns, the cached
// model library). It runs on the main thread before the event loop starts,
// so it is one stretch of its own.
// "longest stretch" (counter longest_stretch_ms): the longest single event
// the main thread handled after construction, through the state's first
// reload.
//
// "stateReload" (goals: under 30 ms from start to published, the main thread
// never busy more than 5 ms at a stretch): one reload of the selected (the
// largest) workflow, the headings of its 100 recent reports with their
// deliveries, the chosen report whole, the first 300 papers and the
// dashboard, on a state built once. Wall time from the
// call to the last publication; the CPU time is the main thread's.
//
// "zoteroSyncFlag": on the reloaded state, a Zotero library sync of the
// selected workflow requested and finished at once, so the run pages' busy
// flag goes up and down (two changes of the pipeline store), and the task's
// first step, which sees its stop and ends. What a flag change of that store
// costs the main thread with a year's lists in it.
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/CoreServices.h"
#include "Platform/SecretStore.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "State/ZoteroLibrarySync.h"
#include "Support/StateBenchSupport.h"
#include "Support/YearOfUseDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

namespace vellicor {
namespace {

using StretchMeasuringApplication = bench::StretchMeasuringApplication<QCoreApplication>;

StretchMeasuringApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "AppModelBench";
    static char* argv[] = {name, nullptr};
    static StretchMeasuringApplication application(argc, argv);
    return application;
}

struct YearOfUseState {
    bench::BenchSandbox sandbox;
    AppPaths paths = sandbox.paths("year");

    YearOfUseState() { bench::buildYearOfUseDatabase(paths); }

    // The live services, except that nothing may reach the keyring and the
    // catalogues are the year's (so opening imports nothing).
    std::unique_ptr<AppModel> construct() const {
        auto environment = CoreEnvironment::live(paths, std::nullopt);
        environment.catalogs = bench::yearOfUseCatalogs();
        environment.secretStore = std::make_shared<bench::MemorySecretStore>();
        environment.now = [] { return bench::yearOfUseNow(); };
        ShellServices shellServices{std::make_shared<const LaunchAtLoginService>(sandbox.root() / "autostart",
                                                                                 "/usr/bin/VellicorApp"),
                                    std::make_shared<UpdateService>(UpdateService::live()),
                                    AppInfoProvider::live()};
        auto stateEnvironment = StateEnvironment::live(std::make_shared<bench::IdleDesktop>());
        stateEnvironment.now = environment.now;
        return std::make_unique<AppModel>(CoreServices::build(environment), std::move(shellServices),
                                          std::move(stateEnvironment), ModelLibraryDocument::bundled());
    }
};

QCoro::Task<> reloadAndMark(AppModel& model, bool& done) {
    co_await model.reload().reloadState();
    done = true;
}

// Runs one reload to its end with the event loop, then delivers what it announced.
void runReload(AppModel& model) {
    bool done = false;
    auto reload = reloadAndMark(model, done);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void firstReload(AppModel& model) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    runReload(model);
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

void stateReload(benchmark::State& state) {
    auto& application = benchApplication();
    static const YearOfUseState year;
    const auto model = year.construct();
    runReload(*model);
    std::chrono::steady_clock::duration longest{};
    for (auto _ : state) {
        application.longest = {};
        runReload(*model);
        longest = std::max(longest, application.longest);
    }
    state.counters["longest_stretch_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["recent_reports"] =
        static_cast<double>(model->pipelineStore().state().recentReports.size());
    state.counters["deliveries_reports"] =
        static_cast<double>(model->pipelineStore().state().reportDeliveriesByReportID.size());
    state.counters["opened_report"] = model->pipelineStore().state().openedReport ? 1.0 : 0.0;
}
BENCHMARK(stateReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void zoteroSyncFlag(benchmark::State& state) {
    benchApplication();
    static const YearOfUseState year;
    const auto model = year.construct();
    runReload(*model);
    const auto selected = model->workflowStore().state().selectedWorkflowID;
    if (!selected) {
        state.SkipWithError("no workflow is selected");
        return;
    }
    auto& sync = model->zoteroLibrarySync();
    for (auto _ : state) {
        sync.scheduleZoteroLibrarySync(*selected, false);
        sync.finishZoteroLibrarySync(*selected);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    state.counters["listed_papers"] =
        static_cast<double>(model->pipelineStore().state().paperBrowserPapers.size());
}
BENCHMARK(zoteroSyncFlag)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vellicor
