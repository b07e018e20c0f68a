// The program's start on the database of one year of use (see
// Support/YearOfUseDatabase.h), on the offscreen platform. Goals: from
// process start to the main window shown under 700 ms; resident memory with
// the window shown and idle under 150 MB.
//
// One start per process (the start cannot be repeated inside one), so run
// the binary several times. The figure "start_to_shown_ms" adds three
// parts: process start to the first line of the benchmark (the system's
// start time of this process, 10 ms resolution: loading the libraries),
// building the QApplication, and the program's own start as VellicorApp
// makes it: theme, the single-instance lock, the live state over the
// year's database, the shell and tray, the main window with the root screen,
// shown and painted once (the report reader's web engine starts later, when
// the history page is first shown). Building the year's database happens
// between the first two parts and is not counted; the catalogues are
// imported by a first start beforehand, as after the first launch of an
// installation.
// "resident_mb": VmRSS once the window has been shown and idle for 2 s
// (after the database build's memory went back to the system).
#include "Platform/MemoryAllocator.h"
#include "Shell/AppShellController.h"
#include "Shell/LiveShellOperations.h"
#include "Shell/MainWindow.h"
#include "Shell/RootScreen.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/SingleInstanceGuard.h"
#include "Shell/WindowMenus.h"
#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "Support/YearOfUseDatabase.h"
#include "Views/History/ReportReaderCard.h"
#include "Views/ViewsPageFactory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

namespace vellicor {
namespace {

// Seconds from this process's start (as the kernel recorded it) to now.
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22 (starttime) counts from after the command name's closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long startTicks = 0;
    fields >> startTicks;
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

void mainWindowStart(benchmark::State& state) {
    const double loading = secondsSinceProcessStart() * 1000.0;
    tuneMemoryAllocator();
    static int argc = 1;
    static char name[] = "MainWindowStartBench";
    static char* argv[] = {name, nullptr};
    QElapsedTimer applicationTimer;
    applicationTimer.start();
    ReportReaderCard::prepareApplication();
    QApplication application(argc, argv);
    const double applicationMs = static_cast<double>(applicationTimer.nsecsElapsed()) / 1e6;

    bench::BenchSandbox sandbox;
    const AppPathsEnvironment folders{sandbox.root() / "home", sandbox.root() / "data",
                                      sandbox.root() / "config"};
    bench::buildYearOfUseDatabase(AppPaths::live(folders));
    // The first start of an installation imports the shipped catalogues.
    AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders).reset();
    malloc_trim(0);

    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        WorkspaceTheme::applyToApplication(WorkspaceAppearance::light);
        SingleInstanceGuard guard(AppPaths::live(folders).appSupportDirectory);
        if (guard.claim() != SingleInstanceRole::primary) {
            state.SkipWithError("another copy holds the lock");
            return;
        }
        WorkspaceIcons::lookUpThemeIcons();
        WorkspaceTheme::loadFaces();
        auto desktop = std::make_shared<ShellDesktopServices>([](const QUrl&) {});
        auto model = AppModel::live(desktop, folders);
        LiveShellOperations operations(*model);
        AppShellController::Options options;
        options.trayAvailable = [] { return false; };
        AppShellController shell(options);
        shell.install(model.get(), &operations, false);
        QSettings settings((sandbox.root() / "window.conf").c_str(), QSettings::IniFormat);
        MainWindow window(new RootScreen(*model, ViewsPageFactory::liveSeams(*model, desktop)), settings);
        installWindowMenus(window, shell);
        shell.registerMainWindow(&window);
        shell.applicationDidFinishLaunching();
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window, 5000);
        window.grab();
        const double startMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!exposed) {
            state.SkipWithError("the window was never shown");
            return;
        }
        QTest::qWait(2000);
        state.counters["loading_ms"] = loading;
        state.counters["application_ms"] = applicationMs;
        state.counters["program_start_ms"] = startMs;
        state.counters["start_to_shown_ms"] = loading + applicationMs + startMs;
        state.counters["resident_mb"] = residentMegabytes();
    }
}
BENCHMARK(mainWindowStart)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellicor
