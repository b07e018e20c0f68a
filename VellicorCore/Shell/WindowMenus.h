#pragma once

class QMainWindow;

namespace vellicor {

class AppShellController;

// The main window's menu bar: the program's menu (About, hide, quit,
// through `shell`) and the Edit menu, whose six commands ("撤销", "重做",
// "剪切", "复制", "粘贴", "全选") go to whichever widget has the keyboard
// focus; a widget that has no such command ignores it. GUI thread only.
void installWindowMenus(QMainWindow& window, AppShellController& shell);

// Asks the focused widget to run its edit slot `slot` ("undo", "redo",
// "cut", "copy", "paste", "selectAll"). False when no focused widget has it.
bool sendEditCommand(const char* slot);

} // namespace vellicor
