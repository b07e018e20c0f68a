#pragma once

#include <QStringList>

class QWidget;

namespace vellicor::screenshots {

// What the driver checks in every picture besides that it draws, each
// fault as one line naming the widget and what is wrong with it.

// Word-wrapped labels (visible, laid out) shorter than their text needs at
// their width: the lines are cut at the top and bottom and run into their
// neighbours.
QStringList cutWrappedLabels(const QWidget& scene);

// Sheets (dialogs drawn as windows, the scene itself or open over it) that
// are not the kit's sheets or have no title: the desktop would show only
// the program's name in their title bar instead of "<title> — Mosswick".
QStringList untitledSheets(const QWidget& scene);

} // namespace vellicor::screenshots
