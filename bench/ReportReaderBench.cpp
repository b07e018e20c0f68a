// Opening a 50-paper report in the history page's reader, on the offscreen
// platform. Goals: from the report chosen to its first paint under 1 s; the
// reader adds under 250 MB of resident memory, counting the web engine's
// own processes.
//
// One opening per process (the web engine starts once), so run the binary
// several times. "first_paint_ms": from handing the page the chosen report
// (which makes the web view) to the page loaded and the window drawn once
// with it. "added_mb": what this process's resident memory grew by, 2 s
// after the report was shown, plus the web engine's helper processes'
// proportional share (pages they share among themselves counted once);
// "added_rss_mb" counts the helpers' whole resident sets instead, so the
// shared library pages they all map are counted once per helper.
#include "Domain/BuiltReportEntry.h"
#include "Domain/DailyReport.h"
#include "Pipeline/CoreEnvironment.h"
#include "Pipeline/CoreServices.h"
#include "Reports/ReportHTMLPage.h"
#include "State/AppModel.h"
#include "State/PipelineStoreState.h"
#include "Support/StateBenchSupport.h"
#include "Support/YearOfUseDatabase.h"
#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryPresenter.h"
#include "Views/History/ReportReaderCard.h"

#include "SampleReports.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own library frees some objects through a base of another
// size and keeps caches until exit; neither is ours to find here.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}
#endif

namespace vellicor {
namespace {

// A state over an empty database: the page's presses and loads are not
// part of the measure; the report comes straight from pipeline fields set here.
struct ReaderBenchState {
    bench::BenchSandbox sandbox;
    std::shared_ptr<bench::IdleDesktop> desktop = std::make_shared<bench::IdleDesktop>();
    std::unique_ptr<AppModel> model;

    ReaderBenchState() {
        auto environment = CoreEnvironment::live(sandbox.paths("reader"), std::nullopt);
        environment.catalogs = bench::yearOfUseCatalogs();
        environment.secretStore = std::make_shared<bench::MemorySecretStore>();
        ShellServices shellServices{std::make_shared<const LaunchAtLoginService>(sandbox.root() / "autostart",
                                                                                 "/usr/bin/VellicorApp"),
                                    std::make_shared<UpdateService>(UpdateService::live()),
                                    AppInfoProvider::live()};
        model = std::make_unique<AppModel>(CoreServices::build(environment), std::move(shellServices),
                                           StateEnvironment::live(desktop), ModelLibraryDocument::bundled());
    }
};

double readerBenchResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// This process's helpers and theirs (the web engine's zygote, renderer and
// utility processes).
void readerBenchDescendants(pid_t pid, std::vector<pid_t>& found) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            found.push_back(child);
            readerBenchDescendants(child, found);
        }
    }
}

// The helper's share of memory: pages it shares with the others (the web
// engine's library, mapped by every helper) are divided among them.
double readerBenchProportionalMegabytes(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Pss:", 0) == 0) {
            return std::stod(line.substr(4)) / 1024.0;
        }
    }
    return 0;
}

struct ReaderBenchHelpers {
    int count = 0;
    double residentMegabytes = 0;
    double proportionalMegabytes = 0;
};

ReaderBenchHelpers readerBenchHelpers() {
    std::vector<pid_t> helpers;
    readerBenchDescendants(getpid(), helpers);
    ReaderBenchHelpers total;
    for (const auto helper : helpers) {
        ++total.count;
        total.residentMegabytes += readerBenchResidentMegabytes(helper);
        total.proportionalMegabytes += readerBenchProportionalMegabytes(helper);
    }
    return total;
}

// The report listed, chosen and read whole.
PipelineStoreState readerBenchFields() {
    auto report = test::sampleReport(50);
    std::vector<BuiltReportEntry> entries;
    for (const auto& entry : report.entries) {
        entries.push_back(BuiltReportEntry::fromStoredEntry(entry));
    }
    report.id = 1;
    report.html = ReportHTMLPage().buildHTML(report.title, report.workflowName, entries);
    PipelineStoreState fields;
    fields.recentReports = {ReportHeading::of(report)};
    fields.dashboardMetrics.totalReports = 1;
    fields.selectedReportID = report.id;
    fields.openedReport = std::move(report);
    return fields;
}

void openFiftyPaperReport(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "ReportReaderBench";
    static char* argv[] = {name, nullptr};
    ReportReaderCard::prepareApplication();
    QApplication application(argc, argv);
    ReaderBenchState reader;
    for (auto _ : state) {
        HistoryPage page({reader.model->reportHistory(), *reader.desktop});
        page.resize(1240, 860);
        auto empty = readerBenchFields();
        empty.selectedReportID.reset();
        empty.openedReport.reset();
        page.apply(HistoryPresenter::present(empty, QTimeZone::systemTimeZone()));
        page.show();
        if (!QTest::qWaitForWindowExposed(&page, 5000)) {
            state.SkipWithError("the page was never shown");
            return;
        }
        QTest::qWait(1000);
        const double before = readerBenchResidentMegabytes(getpid());
        const auto view = HistoryPresenter::present(readerBenchFields(), QTimeZone::systemTimeZone());

        QElapsedTimer timer;
        timer.start();
        page.apply(view);
        QSignalSpy loaded(page.reader(), &ReportReaderCard::pageLoaded);
        if (!loaded.wait(30'000)) {
            state.SkipWithError("the report never loaded");
            return;
        }
        const double loadedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        page.grab();
        const double paintedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QTest::qWait(2000);
        const double after = readerBenchResidentMegabytes(getpid());
        const auto helpers = readerBenchHelpers();
        state.counters["html_kb"] = static_cast<double>(view.reader.html.size()) / 1024.0;
        state.counters["loaded_ms"] = loadedMs;
        state.counters["first_paint_ms"] = paintedMs;
        state.counters["own_added_mb"] = after - before;
        state.counters["helpers"] = helpers.count;
        state.counters["helpers_rss_mb"] = helpers.residentMegabytes;
        state.counters["helpers_pss_mb"] = helpers.proportionalMegabytes;
        state.counters["added_rss_mb"] = after - before + helpers.residentMegabytes;
        state.counters["added_mb"] = after - before + helpers.proportionalMegabytes;
    }
}
BENCHMARK(openFiftyPaperReport)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellicor
