#pragma once

#include <functional>

namespace vellicor {

class AppModel;
class MainWindow;
struct CoreEnvironment;

// What a caller of the program's main may change: the program itself passes
// nothing; a whole-program test points the outside services at loopback
// servers and drives the window once it is up.
struct ProgramHooks {
    // Changes the services' environment before they are built.
    std::function<void(CoreEnvironment&)> adjustEnvironment;
    // Called once, on the main thread, right after the main window is shown
    // and the launch task has started (before the event loop runs).
    std::function<void(MainWindow& window, AppModel& model)> started;
};

// The program: keeps one running copy, builds the one application state,
// installs the shell (tray, menus), opens the main window, starts the launch
// task and runs the event loop. Returns the program's exit status.
int runProgram(int argc, char** argv, const ProgramHooks& hooks = {});

} // namespace vellicor
