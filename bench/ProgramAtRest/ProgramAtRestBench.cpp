// The real program at rest, optimised, on a virtual X display (Xvfb, with
// the trayer status area when it is installed, so closing the window goes
// to the tray as on a desktop). The program lives all day in the tray; the
// goals: with its window shown and nothing opened, under 200 MB summed over
// the program and every process it started; closed to the tray for 30 s,
// under 150 MB; the report reader's first paint under 1 s, and opening it
// holds the main thread no longer than 50 ms at a time.
//
// Memory is read from /proc for the program and all its descendants (the
// web engine's zygotes, renderer and helpers): PSS, where pages shared
// between them (the engine's library, mapped by each) are divided among the
// processes that map them, and RSS, which counts such pages once per
// process. The home is fresh but for what reading needs: the guide marked
// done and one stored report of 50 papers, so the window opens on the
// dashboard and the history has a report to read.
//
// Phases: shown and idle 10 s; closed to the tray 30 s; the history page
// shown (the web engine starts on its first idle turn) and the report
// opened in the reader: the page opens on the report selected (the newest),
// so the first paint counts from the click on the history page to the page
// drawn with the report's text, and the longest stall (the main thread's
// longest time away from its event loop) covers the same span; reading and
// idle 10 s; closed to the tray again 30 s; the window opened again from
// the tray on the history page (the reader made again).
//
// One run per process. Run it several times; it prints its figures as
// "AT-REST ..." lines and exits 0 (2 when the display cannot start, 3 when
// a phase fails). VELLICOR_AT_REST_SECONDS shortens the waits for a trial;
// VELLICOR_AT_REST_ENGINE_FLAGS hands Chromium switches to the program's
// web engine (QTWEBENGINE_CHROMIUM_FLAGS, otherwise cleared).
#include "ProgramMain.h"
#include "StallWatch.h"

#include "Domain/AppSettings.h"
#include "Domain/BuiltReport.h"
#include "Domain/BuiltReportEntry.h"
#include "Domain/SidebarSection.h"
#include "Pipeline/CoreEnvironment.h"
#include "Reports/ReportHTMLPage.h"
#include "Shell/AppShellController.h"
#include "Shell/MainWindow.h"
#include "Shell/RootScreenPresenter.h"
#include "State/AppModel.h"
#include "Storage/AppDatabase.h"
#include "Storage/ReportRepository.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Views/History/ReportReaderCard.h"

#include "SampleReports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

extern char** environ;

namespace vellicor {
namespace {

namespace fs = std::filesystem;

constexpr const char* childVariable = "VELLICOR_AT_REST_PROGRAM";

std::chrono::seconds restSeconds(int full) {
    const char* override = std::getenv("VELLICOR_AT_REST_SECONDS");
    return std::chrono::seconds(override ? std::max(1, std::atoi(override)) : full);
}

// ---- Memory of a process tree -------------------------------------------

double atRestField(const std::string& file, const char* field) {
    std::ifstream in(file);
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stod(line.substr(prefix.size())) / 1024.0;
        }
    }
    return 0;
}

void atRestDescendants(pid_t pid, std::vector<pid_t>& found) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child) {
            found.push_back(child);
            atRestDescendants(child, found);
        }
    }
}

// The process's name, with the web engine's process type.
std::string atRestProcessName(pid_t pid) {
    std::ifstream commandLine("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(commandLine)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t from = 0;
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', from)) {
        arguments.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    std::string name = arguments.empty() ? "?" : fs::path(arguments.front()).filename().string();
    for (const auto& argument : arguments) {
        if (argument.rfind("--type=", 0) == 0) {
            name += " " + argument.substr(7);
        }
        if (argument == "--no-zygote-sandbox") {
            name += " (no zygote sandbox)";
        }
    }
    return name;
}

void printTreeMemory(const char* phase) {
    std::vector<pid_t> processes{getpid()};
    atRestDescendants(getpid(), processes);
    double pss = 0;
    double rss = 0;
    std::string list;
    for (const pid_t pid : processes) {
        const std::string base = "/proc/" + std::to_string(pid);
        const double ownPSS = atRestField(base + "/smaps_rollup", "Pss");
        const double ownRSS = atRestField(base + "/status", "VmRSS");
        pss += ownPSS;
        rss += ownRSS;
        char row[256];
        std::snprintf(row, sizeof row, "\nAT-REST   pid %d %s: PSS %.1f MB, RSS %.1f MB", pid,
                      atRestProcessName(pid).c_str(), ownPSS, ownRSS);
        list += row;
    }
    std::printf("AT-REST %s: PSS %.1f MB, RSS %.1f MB summed over %zu process(es)%s\n", phase, pss, rss,
                processes.size(), list.c_str());
    std::fflush(stdout);
}

// ---- The program, driven ------------------------------------------------

struct AtRestFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class AtRestDriver final {
public:
    AtRestDriver(MainWindow& window, AppModel& model, std::int64_t reportID)
        : m_window(window)
        , m_model(model)
        , m_reportID(reportID) {}

    QCoro::Task<> run() {
        try {
            co_await phases();
            m_stalls.halt();
            QCoreApplication::exit(0);
        } catch (const std::exception& failure) {
            std::printf("AT-REST FAIL %s\n", failure.what());
            std::fflush(stdout);
            m_stalls.halt();
            QCoreApplication::exit(3);
        }
    }

private:
    QCoro::Task<> phases() {
        auto ready1 = [this] {
            return visible("dashboardPage") && m_model.startup().state().didFinishContentBootstrap;
        };
        co_await until(std::move(ready1), "the dashboard after the start");
        co_await QCoro::sleepFor(restSeconds(10));
        printTreeMemory("shown-idle");

        co_await closeToTray();
        co_await QCoro::sleepFor(restSeconds(30));
        printTreeMemory("tray-30s");

        AppShellController::current()->openMainWindow();
        auto ready2 = [this] { return m_window.isVisible() && visible("dashboardPage"); };
        co_await until(std::move(ready2), "the window back");
        co_await QCoro::sleepFor(std::chrono::seconds(2));
        co_await readReport();
        co_await QCoro::sleepFor(restSeconds(10));
        printTreeMemory("reader-idle");

        co_await closeToTray();
        co_await QCoro::sleepFor(restSeconds(30));
        printTreeMemory("tray-30s-after-reading");

        // Back from the tray on the history page: the reader is made again,
        // the engine's context still running.
        m_stalls.takeStepLongest();
        QElapsedTimer clock;
        clock.start();
        AppShellController::current()->openMainWindow();
        co_await untilDrawn();
        const auto again = m_stalls.takeStepLongest();
        std::printf("AT-REST reader-again: first paint %lld ms after the window was opened from the tray, "
                    "longest stall %lld ms (processor %lld ms)\n",
                    static_cast<long long>(clock.elapsed()), static_cast<long long>(again.wall),
                    static_cast<long long>(again.processor));
    }

    // Until the reader shows the report: its text as dark pixels on the
    // view. Looking is the bench's own work, left out of the stall measure.
    QCoro::Task<> untilDrawn() {
        auto ready3 = [this] { return visible("reportWebView"); };
        co_await until(std::move(ready3), "the report reader");
        auto* view =
            qobject_cast<QWebEngineView*>(m_window.findChild<QWidget*>(QStringLiteral("reportWebView")));
        if (!view) {
            throw AtRestFailure("the reader is no web view");
        }
        auto ready4 = [this, view] {
            m_stalls.beginExcuse();
            const QImage image = view->grab().toImage();
            bool dark = false;
            for (int y = 0; y < image.height() && !dark; y += 2) {
                for (int x = 0; x < image.width() && !dark; x += 2) {
                    dark = qGray(image.pixel(x, y)) < 96;
                }
            }
            m_stalls.endExcuse();
            return dark;
        };
        co_await until(std::move(ready4), "the report drawn in the reader");
    }

    QCoro::Task<> closeToTray() {
        m_window.close();
        auto* shell = AppShellController::current();
        if (shell && shell->noTrayNotice()) {
            // No tray host: the window is hidden as the tray's close does.
            std::printf("AT-REST note: no tray host, the window is hidden directly\n");
            shell->noTrayNotice()->close();
            m_window.hide();
        }
        auto ready5 = [this] { return !m_window.isVisible(); };
        co_await until(std::move(ready5), "the window closed to the tray");
    }

    QCoro::Task<> readReport() {
        const QString historyTitle = RootScreenPresenter::sectionTitle(SidebarSection::history);
        QAbstractButton* row = nullptr;
        for (auto* button : m_window.findChildren<QAbstractButton*>()) {
            if (button->text() == historyTitle && button->isVisible()) {
                row = button;
            }
        }
        if (!row) {
            throw AtRestFailure("no sidebar row for the history page");
        }
        m_stalls.takeStepLongest();
        QElapsedTimer clock;
        clock.start();
        row->click();
        auto ready6 = [this] { return visible("historyPage") && ReportReaderCard::engineStarted(); };
        co_await until(std::move(ready6), "the history page with the engine started");
        const QString rowName = QStringLiteral("reportRow:%1").arg(m_reportID);
        auto ready7 = [&] { return visible(rowName) || visible("reportWebView"); };
        co_await until(std::move(ready7), "the report in the list");
        const char* clicked = "the history page, which opens the report selected";
        if (!visible("reportWebView")) {
            // No report selected yet: the user looks at the list a moment,
            // then opens the report.
            co_await QCoro::sleepFor(std::chrono::milliseconds(500));
            const auto showing = m_stalls.takeStepLongest();
            std::printf("AT-REST history-shown: longest stall %lld ms (processor %lld ms), engine started\n",
                        static_cast<long long>(showing.wall), static_cast<long long>(showing.processor));
            auto* report = qobject_cast<QAbstractButton*>(visible(rowName));
            if (!report) {
                throw AtRestFailure("the report's row is no button");
            }
            clock.restart();
            report->click();
            clicked = "the report";
        }
        co_await untilDrawn();
        const auto paintMs = clock.elapsed();
        const auto opening = m_stalls.takeStepLongest();
        std::printf("AT-REST reader: first paint %lld ms after the click on %s, longest stall %lld ms "
                    "(processor %lld ms)\n",
                    static_cast<long long>(paintMs), clicked, static_cast<long long>(opening.wall),
                    static_cast<long long>(opening.processor));
        std::fflush(stdout);
    }

    QCoro::Task<> until(std::function<bool()> ready, const char* what,
                        std::chrono::milliseconds limit = std::chrono::seconds(90)) {
        QElapsedTimer clock;
        clock.start();
        while (!ready()) {
            if (clock.elapsed() > limit.count()) {
                throw AtRestFailure(std::string("waited in vain for ") + what);
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        }
    }

    QWidget* visible(const QString& name) const {
        auto* widget = m_window.findChild<QWidget*>(name);
        return widget && widget->isVisible() ? widget : nullptr;
    }
    QWidget* visible(const char* name) const { return visible(QString::fromLatin1(name)); }

    MainWindow& m_window;
    AppModel& m_model;
    std::int64_t m_reportID;
    road::StallWatch m_stalls;
};

// The guide marked done and one report of 50 papers in the selected
// workflow, written before the program opens the database.
std::int64_t storeReadingReport(const CoreEnvironment& environment) {
    AppDatabase database(environment.paths, environment.catalogs);
    const auto workflows = database.workflows().listWorkflows();
    if (workflows.empty()) {
        throw AtRestFailure("no workflow in a fresh database");
    }
    const auto& workflowID = workflows.front().id;
    auto settings = database.settings().loadAppSettings();
    settings.onboardingCompleted = true;
    settings.selectedWorkflowID = workflowID;
    database.settings().saveAppSettings(settings);

    const auto sample = test::sampleReport(50);
    BuiltReport report;
    report.reportDate = sample.reportDate;
    report.title = sample.title;
    report.markdown = sample.markdown;
    std::vector<BuiltReportEntry> entries;
    for (const auto& entry : sample.entries) {
        entries.push_back(BuiltReportEntry::fromStoredEntry(entry));
    }
    // The page alone: the reader shows the page, and the entries would name
    // papers this home does not hold.
    report.html = ReportHTMLPage().buildHTML(report.title, sample.workflowName, entries);
    return database.reports().createReport(report, workflowID).id;
}

int runDrivenProgram(char* self) {
    std::int64_t reportID = 0;
    std::unique_ptr<AtRestDriver> driver;
    std::optional<QCoro::Task<>> task;
    ProgramHooks hooks;
    hooks.adjustEnvironment = [&](CoreEnvironment& environment) {
        reportID = storeReadingReport(environment);
    };
    hooks.started = [&](MainWindow& window, AppModel& model) {
        driver = std::make_unique<AtRestDriver>(window, model, reportID);
        task.emplace(driver->run());
    };
    char* arguments[] = {self, nullptr};
    const int status = runProgram(1, arguments, hooks);
    task.reset();
    driver.reset();
    return status;
}

// ---- The display and the child ------------------------------------------

pid_t atRestSpawn(std::vector<std::string> arguments, std::vector<std::string> environment, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    }
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// This process's environment with `changes` (an empty value removes one).
std::vector<std::string> atRestEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto name = text.substr(0, text.find('='));
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const auto& change) { return change.first == name; })) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) {
            result.push_back(name + "=" + value);
        }
    }
    return result;
}

void atRestEnd(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

// Chromium switches to try (VELLICOR_AT_REST_ENGINE_FLAGS); none by default.
std::string engineFlags() {
    const char* flags = std::getenv("VELLICOR_AT_REST_ENGINE_FLAGS");
    return flags ? flags : "";
}

int runAtRest() {
    char folder[] = "/tmp/vellicor-at-rest.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path sandbox = folder;
    fs::create_directories(sandbox / "home");

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return 2;
    }
    const pid_t xvfb = atRestSpawn(
        {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
        atRestEnvironment({}), pipeEnds[1]);
    close(pipeEnds[1]);
    std::string number;
    char c = 0;
    while (xvfb > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        atRestEnd(xvfb);
        return 2;
    }
    const std::string display = ":" + number;
    pid_t tray = -1;
    if (fs::exists("/usr/bin/trayer")) {
        tray = atRestSpawn({"/usr/bin/trayer"}, atRestEnvironment({{"DISPLAY", display}}), -1);
        usleep(500'000);
    }
    std::printf("AT-REST display %s, tray host: %s\n", display.c_str(), tray > 0 ? "trayer" : "none");
    std::fflush(stdout);

    std::vector<std::string> arguments{fs::read_symlink("/proc/self/exe").string()};
    const pid_t program = atRestSpawn(arguments,
                                      atRestEnvironment({{childVariable, "1"},
                                                         {"HOME", (sandbox / "home").string()},
                                                         {"DISPLAY", display},
                                                         {"QT_QPA_PLATFORM", "xcb"},
                                                         {"XDG_DATA_HOME", ""},
                                                         {"XDG_CONFIG_HOME", ""},
                                                         {"XDG_CACHE_HOME", ""},
                                                         {"QTWEBENGINE_DISABLE_SANDBOX", ""},
                                                         {"QTWEBENGINE_CHROMIUM_FLAGS", engineFlags()}}),
                                      -1);
    int status = 0;
    if (program > 0) {
        waitpid(program, &status, 0);
    }
    atRestEnd(tray);
    atRestEnd(xvfb);
    std::error_code ignored;
    fs::remove_all(sandbox, ignored);
    return program > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

} // namespace
} // namespace vellicor

int main(int argc, char** argv) {
    static_cast<void>(argc);
    if (std::getenv(vellicor::childVariable) != nullptr) {
        return vellicor::runDrivenProgram(argv[0]);
    }
    return vellicor::runAtRest();
}
