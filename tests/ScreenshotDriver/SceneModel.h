#pragma once

namespace vellicor {
class AppModel;
class DesktopServices;
class RootFrame;
class ShellOperations;
} // namespace vellicor

namespace vellicor::screenshots {

// The state the pictured pages call: one live state over a scratch home,
// made on first use and kept until the program ends. Nothing in a picture
// presses a button, so it never runs anything.
AppModel& sceneModel();
// A desktop that opens nothing and a shell that starts nothing.
DesktopServices& sceneDesktop();
ShellOperations& sceneShell();
// A window frame for the pages that open the window's sheets; never shown.
RootFrame& sceneFrame();

} // namespace vellicor::screenshots
