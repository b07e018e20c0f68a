// VellicorApp: the program. It keeps one running copy, builds the one
// application state, installs the shell (tray, menus), opens the main window
// and starts the launch task; everything else lives in VellicorCore.
#include "ProgramMain.h"

#include "Platform/ProcessMemoryPrivacy.h"

int main(int argc, char** argv) {
    // Before anything holds a key: no other process of the user reads it out.
    vellicor::keepProcessMemoryPrivate();
    return vellicor::runProgram(argc, argv);
}
