#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace vellicor {

// What the kit makes every window of the program do, whoever built the
// widget:
// - a combo box, spin box or slider turns with the mouse wheel only while
//   it has keyboard focus; unfocused, the wheel scrolls the area around it
//   (a form scrolled past a chooser must not change it), and the wheel
//   never gives it focus;
// - a window-modal dialog (a sheet) opens no larger than the screen it
//   opens on: its content scrolls inside (the sheet puts it in a
//   `WorkspaceSheetBody`) while its buttons stay in view.
// Installed once per application; GUI thread only.
class WorkspaceApplicationRules final : public QObject {
    Q_OBJECT
public:
    // Installs the rules on the running QApplication; later calls do nothing.
    static void install();

    // The size a sheet opens at: the size it asks for (never below its
    // minimum), bounded by the screen's available area less the room the
    // desktop takes for the window's title bar.
    static QSize fittedSheetSize(QSize wanted, QSize minimum, QRect available);
    // The room left for a window's title bar and frame.
    static constexpr int windowFrameAllowance = 40;

    // Sizes `sheet` for the screen it opens on (its parent's), as done
    // when it is shown.
    static void fitToScreen(QDialog* sheet);

    // Whether the wheel may turn `widget` now (see above).
    static bool takesWheel(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace vellicor
