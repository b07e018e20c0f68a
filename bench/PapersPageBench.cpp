// The paper database page on the database of one year of use (see
// Support/YearOfUseDatabase.h), its largest workflow selected, the page
// shown (offscreen) at 1300 × 860 and following the state as in the main
// window. Goal for each step: the main thread busy at most 16 ms at a
// stretch (counter longest_stretch_ms, the longest single event it handled
// in wall time, including the page's drawing; longest_cpu_ms the same in
// the main thread's processor time; longest_apply_ms the page's own part of
// it: presenter and apply). The reads run on the state's workers.
//
// "papersFirstPage": the first 300 rows under the filter "全部".
// "papersPagingTo3000": "加载更多" pressed nine times, from 300 to 3,000
// rows; the longest stretch of any of the ten steps.
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/CoreServices.h"
#include "Platform/SecretStore.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "Support/StateBenchSupport.h"
#include "Support/YearOfUseDatabase.h"
#include "Views/Papers/PaperTableWidget.h"
#include "Views/Papers/PapersPage.h"
#include "Views/Papers/PapersPresenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <time.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

namespace vellicor {
namespace {

using PapersStretchApplication = bench::StretchMeasuringApplication<QApplication>;

PapersStretchApplication& papersApplication() {
    static int argc = 1;
    static char name[] = "PapersPageBench";
    static char* argv[] = {name, nullptr};
    static PapersStretchApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new PapersStretchApplication(argc, argv);
        WorkspaceTheme::applyToApplication(WorkspaceAppearance::light);
        return made;
    }();
    return *application;
}

// One state over the year's database and the page following it.
struct PapersYear {
    bench::BenchSandbox sandbox;
    AppPaths paths = sandbox.paths("year");
    std::shared_ptr<bench::IdleDesktop> desktop = std::make_shared<bench::IdleDesktop>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<PapersPage> page;
    // The longest the page took to follow one change of the state
    // (presenter and apply, without the drawing).
    std::chrono::steady_clock::duration longestApply{};

    PapersYear() {
        bench::buildYearOfUseDatabase(paths);
        auto environment = CoreEnvironment::live(paths, std::nullopt);
        environment.catalogs = bench::yearOfUseCatalogs();
        environment.secretStore = std::make_shared<bench::MemorySecretStore>();
        environment.now = [] { return bench::yearOfUseNow(); };
        ShellServices shellServices{std::make_shared<const LaunchAtLoginService>(sandbox.root() / "autostart",
                                                                                 "/usr/bin/VellicorApp"),
                                    std::make_shared<UpdateService>(UpdateService::live()),
                                    AppInfoProvider::live()};
        auto stateEnvironment = StateEnvironment::live(desktop);
        stateEnvironment.now = environment.now;
        model = std::make_unique<AppModel>(CoreServices::build(environment), std::move(shellServices),
                                           std::move(stateEnvironment), ModelLibraryDocument::bundled());
        // The page's presses are not part of the measure.
        page = std::make_unique<PapersPage>(
            PapersPage::Actions{model->paperBrowser(), model->folderActions(), model->retryOperations(),
                                model->reportHistory(), model->zoteroPaperSave(), *desktop,
                                PapersZoteroSheet::Actions{model->zoteroLibraryChoice(), model->zotero(),
                                                           model->storedCredentials(), [] {}}});
        page->resize(1300, 860);
        QObject::connect(model.get(), &StateObject::changed, page.get(), [this] {
            const auto start = std::chrono::steady_clock::now();
            page->apply(PapersPresenter::present({model->pipelineStore().state(), model->startup().state(),
                                                  model->zotero().state(), model->modelEditor().state()},
                                                 std::nullopt, QTimeZone::systemTimeZone()));
            longestApply = std::max(longestApply, std::chrono::steady_clock::now() - start);
        });
        page->show();
    }
};

QCoro::Task<> papersRunAndMark(QCoro::Task<> task, bool& done) {
    co_await std::move(task);
    done = true;
}

// Runs one reload to its end with the event loop, then delivers and draws
// what it announced; answers the longest stretch of the main thread.
std::pair<std::chrono::steady_clock::duration, std::chrono::nanoseconds> papersRun(QCoro::Task<> task) {
    auto& application = papersApplication();
    application.longest = {};
    application.longestCPU = {};
    bool done = false;
    auto watcher = papersRunAndMark(std::move(task), done);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return {application.longest, application.longestCPU};
}

PapersYear& papersYear() {
    papersApplication();
    static PapersYear year;
    static const bool reloaded = [] {
        papersRun(year.model->reload().reloadState());
        return true;
    }();
    (void)reloaded;
    return year;
}

void papersReport(benchmark::State& state, std::chrono::steady_clock::duration longest,
                  std::chrono::nanoseconds longestCPU, PapersYear& year) {
    state.counters["longest_stretch_ms"] = std::chrono::duration<double, std::milli>(longest).count();
    state.counters["longest_cpu_ms"] = std::chrono::duration<double, std::milli>(longestCPU).count();
    state.counters["longest_apply_ms"] = std::chrono::duration<double, std::milli>(year.longestApply).count();
    state.counters["rows"] = static_cast<double>(year.page->table()->model()->rowCount());
}

void papersSetLimit(AppModel& model, std::int64_t limit) {
    model.pipelineStore().update([limit](PipelineStoreState& fields) {
        fields.paperFilter = PaperPoolFilter::all;
        fields.paperSearchText.clear();
        fields.paperLimit = limit;
    });
}

void papersFirstPage(benchmark::State& state) {
    auto& year = papersYear();
    year.longestApply = {};
    std::chrono::steady_clock::duration longest{};
    std::chrono::nanoseconds longestCPU{};
    for (auto _ : state) {
        // Start from another list so the first page is applied anew.
        state.PauseTiming();
        year.model->pipelineStore().update([](PipelineStoreState& fields) {
            fields.paperFilter = PaperPoolFilter::analysisFailed;
            fields.paperLimit = 300;
        });
        papersRun(year.model->paperBrowser().reloadPaperBrowser());
        state.ResumeTiming();
        papersSetLimit(*year.model, 300);
        const auto [wall, cpu] = papersRun(year.model->paperBrowser().reloadPaperBrowser());
        longest = std::max(longest, wall);
        longestCPU = std::max(longestCPU, cpu);
    }
    papersReport(state, longest, longestCPU, year);
}
BENCHMARK(papersFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void papersPagingTo3000(benchmark::State& state) {
    auto& year = papersYear();
    year.longestApply = {};
    std::chrono::steady_clock::duration longest{};
    std::chrono::nanoseconds longestCPU{};
    for (auto _ : state) {
        for (std::int64_t limit = 300; limit <= 3000; limit += 300) {
            papersSetLimit(*year.model, limit);
            const auto [wall, cpu] = papersRun(year.model->paperBrowser().reloadPaperBrowser());
            longest = std::max(longest, wall);
            longestCPU = std::max(longestCPU, cpu);
        }
    }
    papersReport(state, longest, longestCPU, year);
}
BENCHMARK(papersPagingTo3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace vellicor
