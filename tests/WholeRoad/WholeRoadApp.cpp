// The program as a person starts it, with its outside services at the
// addresses the whole-road test gives and a driver that works the window.
// Options (all "--road-<name>=<value>", taken out before Qt sees the rest):
// mode (first, kill, resume, second), openalex, unpaywall, notion, zotero,
// chat-model, model-key, report-folder, screenshots, issn (repeated),
// question.
#include "ProgramMain.h"
#include "RoadDriver.h"

#include "Pipeline/CoreEnvironment.h"
#include "Shell/MainWindow.h"
#include "State/AppModel.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QCoreApplication>

using namespace vellicor;

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own library frees some objects through a base of another
// size and keeps caches (its own and fontconfig's) until exit; neither is
// ours to find here.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
    road::RoadOptions options;
    std::string openAlex;
    std::string unpaywall;
    std::string notion;
    std::string zotero;
    std::vector<char*> programArguments;
    for (int index = 0; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind("--road-", 0) != 0) {
            programArguments.push_back(argv[index]);
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name =
            argument.substr(7, equals == std::string::npos ? std::string::npos : equals - 7);
        const QString value =
            QString::fromStdString(equals == std::string::npos ? "" : argument.substr(equals + 1));
        if (name == "mode") {
            options.mode = value;
        } else if (name == "openalex") {
            openAlex = value.toStdString();
        } else if (name == "unpaywall") {
            unpaywall = value.toStdString();
        } else if (name == "notion") {
            notion = value.toStdString();
        } else if (name == "zotero") {
            zotero = value.toStdString();
        } else if (name == "chat-model") {
            options.chatModelURL = value;
        } else if (name == "model-key") {
            options.modelKey = value;
        } else if (name == "report-folder") {
            options.reportFolder = value;
        } else if (name == "screenshots") {
            options.screenshotFolder = value;
        } else if (name == "issn") {
            options.issns.push_back(value);
        } else if (name == "question") {
            options.question = value;
        }
    }
    programArguments.push_back(nullptr);
    int programArgumentCount = static_cast<int>(programArguments.size()) - 1;

    std::unique_ptr<road::RoadDriver> driver;
    std::optional<QCoro::Task<>> roadTask;
    ProgramHooks hooks;
    hooks.adjustEnvironment = [&](CoreEnvironment& environment) {
        // Every outside service on loopback, no pacing and no pauses: the
        // fakes answer at once and the road is measured, not waited for.
        if (!openAlex.empty()) {
            environment.openAlexBaseURL = openAlex;
        }
        if (!unpaywall.empty()) {
            environment.unpaywallBaseURL = unpaywall;
        }
        if (!notion.empty()) {
            environment.notionBaseURL = notion;
        }
        if (!zotero.empty()) {
            environment.zoteroWebBaseURL = zotero;
            environment.zoteroLocalStorageDirectory = std::nullopt;
        }
        environment.cloudServiceBaseURL = std::nullopt;
        environment.sleep = [](std::chrono::nanoseconds, std::stop_token) {};
        environment.randomDelay = [](SecondsRange range) { return range.lowerBound; };
        environment.requestPacing = GlobalRequestCoordinatorPolicies::unthrottled();
        environment.downloadPacing = PDFDownloadCoordinatorPolicy::unthrottled();
    };
    if (options.mode != QStringLiteral("second")) {
        hooks.started = [&](MainWindow& window, AppModel& model) {
            driver = std::make_unique<road::RoadDriver>(window, model, options);
            roadTask.emplace(driver->run());
        };
    }
    const int status = runProgram(programArgumentCount, programArguments.data(), hooks);
    roadTask.reset();
    driver.reset();
    return status;
}
