// The run-monitoring pages of the application state on the database of one
// year of use (see Support/YearOfUseDatabase.h), on a state built and
// reloaded once, the largest workflow selected. Goal for each: the main
// thread never busy more than 5 ms at a stretch (counter
// longest_stretch_ms, the longest single event it handled, in wall time;
// longest_cpu_ms, the same in the main thread's processor time, which a
// busy machine does not inflate); the reads run on the state's workers. Wall time from the call to the last
// publication.
//
// "paperBrowserReload": the paper list under a filter or search that
// changes every iteration (all, queued, delivered, a search), with its
// counters, Zotero saves and the selected paper's detail.
// "paperDetailReload": the detail of a paper of the newest report alone.
// "reportHistoryMore": one further page of the report history (from 100 to
// 200 reports, as headings) with the deliveries of every listed report and
// the chosen report read whole.
// "reportOpen": the chosen report read whole for the reader.
// "dashboardRefresh": the two-second progress refresh while a run is busy.
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/CoreServices.h"
#include "Platform/SecretStore.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "Support/StateBenchSupport.h"
#include "Support/YearOfUseDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

namespace vellicor {
namespace {

using BrowseStretchApplication = bench::StretchMeasuringApplication<QCoreApplication>;

BrowseStretchApplication& browseApplication() {
    static int argc = 1;
    static char name[] = "BrowseStateBench";
    static char* argv[] = {name, nullptr};
    static BrowseStretchApplication application(argc, argv);
    return application;
}

// One state over the year's database, built and reloaded once for every
// benchmark of this program.
struct BrowseYear {
    bench::BenchSandbox sandbox;
    AppPaths paths = sandbox.paths("year");
    std::unique_ptr<AppModel> model;

    BrowseYear() {
        bench::buildYearOfUseDatabase(paths);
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
        model = std::make_unique<AppModel>(CoreServices::build(environment), std::move(shellServices),
                                           std::move(stateEnvironment), ModelLibraryDocument::bundled());
    }
};

// The longest processor time of one event since the benchmark's loop began.
std::chrono::nanoseconds browseLongestCPU{};

QCoro::Task<> browseRunAndMark(QCoro::Task<> task, bool& done) {
    co_await std::move(task);
    done = true;
}

// Runs one operation to its end with the event loop, then delivers what it
// announced; answers the longest stretch the main thread was busy meanwhile.
std::chrono::steady_clock::duration browseRun(QCoro::Task<> task) {
    auto& application = browseApplication();
    application.longest = {};
    application.longestCPU = {};
    bool done = false;
    auto watcher = browseRunAndMark(std::move(task), done);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    browseLongestCPU = std::max(browseLongestCPU, application.longestCPU);
    return application.longest;
}

AppModel& browseModel() {
    browseApplication();
    static BrowseYear year;
    static const bool reloaded = [] {
        browseRun(year.model->reload().reloadState());
        return true;
    }();
    (void)reloaded;
    return *year.model;
}

void reportStretch(benchmark::State& state, std::chrono::steady_clock::duration longest) {
    state.counters["longest_stretch_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["longest_cpu_ms"] = std::chrono::duration<double, std::milli>(browseLongestCPU).count();
}

void paperBrowserReload(benchmark::State& state) {
    auto& model = browseModel();
    struct Question {
        PaperPoolFilter filter;
        const char* search;
    };
    const std::array questions{
        Question{PaperPoolFilter::all, ""},
        Question{PaperPoolFilter::queued, ""},
        Question{PaperPoolFilter::delivered, ""},
        Question{PaperPoolFilter::all, "study"},
    };
    std::size_t next = 0;
    std::chrono::steady_clock::duration longest{};
    browseLongestCPU = {};
    for (auto _ : state) {
        const auto& question = questions[next++ % questions.size()];
        model.pipelineStore().update([&](PipelineStoreState& fields) {
            fields.paperFilter = question.filter;
            fields.paperSearchText = question.search;
        });
        longest = std::max(longest, browseRun(model.paperBrowser().reloadPaperBrowser()));
    }
    reportStretch(state, longest);
    state.counters["papers"] = static_cast<double>(model.pipelineStore().state().paperBrowserPapers.size());
}
BENCHMARK(paperBrowserReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void paperDetailReload(benchmark::State& state) {
    auto& model = browseModel();
    model.pipelineStore().update([](PipelineStoreState& fields) {
        fields.paperFilter = PaperPoolFilter::delivered;
        fields.paperSearchText.clear();
    });
    browseRun(model.paperBrowser().reloadPaperBrowser());
    // A paper of the chosen report (the newest, read whole by the reload),
    // so the detail has reports to show.
    const auto& opened = model.pipelineStore().state().openedReport;
    if (opened && !opened->entries.empty()) {
        const auto paperID = opened->entries.front().paperId;
        model.pipelineStore().update([&](PipelineStoreState& fields) { fields.selectedPaperID = paperID; });
    }
    std::chrono::steady_clock::duration longest{};
    browseLongestCPU = {};
    for (auto _ : state) {
        longest = std::max(longest, browseRun(model.paperBrowser().reloadSelectedPaperDetail()));
    }
    reportStretch(state, longest);
    state.counters["reports"] =
        static_cast<double>(model.pipelineStore().state().selectedPaperReports.size());
}
BENCHMARK(paperDetailReload)->Unit(benchmark::kMillisecond)->UseRealTime();

void reportHistoryMore(benchmark::State& state) {
    auto& model = browseModel();
    std::chrono::steady_clock::duration longest{};
    browseLongestCPU = {};
    for (auto _ : state) {
        model.pipelineStore().update([](PipelineStoreState& fields) { fields.historyLimit = 100; });
        longest = std::max(longest, browseRun(model.reportHistory().loadReportHistory(true)));
    }
    reportStretch(state, longest);
    state.counters["reports"] = static_cast<double>(model.pipelineStore().state().recentReports.size());
}
BENCHMARK(reportHistoryMore)->Unit(benchmark::kMillisecond)->UseRealTime();

void reportOpen(benchmark::State& state) {
    auto& model = browseModel();
    std::chrono::steady_clock::duration longest{};
    browseLongestCPU = {};
    for (auto _ : state) {
        longest = std::max(longest, browseRun(model.reportHistory().openSelectedReport()));
    }
    reportStretch(state, longest);
    const auto& opened = model.pipelineStore().state().openedReport;
    state.counters["html_kb"] = opened ? static_cast<double>(opened->html.size()) / 1024.0 : 0.0;
}
BENCHMARK(reportOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void dashboardRefresh(benchmark::State& state) {
    auto& model = browseModel();
    std::chrono::steady_clock::duration longest{};
    browseLongestCPU = {};
    for (auto _ : state) {
        longest = std::max(longest, browseRun(model.dashboardProgress().refreshDashboardProgress()));
    }
    reportStretch(state, longest);
    state.counters["runs"] = static_cast<double>(model.pipelineStore().state().recentRuns.size());
}
BENCHMARK(dashboardRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vellicor
