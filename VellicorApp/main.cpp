// VellicorApp: the program. It keeps one running copy, builds the one
// application state, installs the shell (tray, menus), opens the main window
// and starts the launch task; everything else lives in VellicorCore.
#include "ProgramMain.h"

int main(int argc, char** argv) {
    return vellicor::runProgram(argc, argv);
}
