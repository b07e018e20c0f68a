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
// - a window-modal dialog (a sheet) opens at its content's size, no larger
//   than the screen it opens on: its content scrolls inside (the sheet puts
//   it in a `WorkspaceSheetBody`) while its buttons stay in view. A sheet
//   that set its own size keeps it. (A `WorkspaceSheet` follows its content
//   by the same rule while it is open.)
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

    // The size `sheet` takes on a screen whose available area is
    // `available`: the size it set itself (`resize`), or else the size its
    // content asks for, as tall as its wrapped texts need at its width (the
    // width it asks for, or `width` when given); bounded by fittedSheetSize.
    static QSize sheetSize(QDialog* sheet, QRect available, int width = 0);

    // The available area of the screen `sheet` opens on (its parent
    // window's); empty without a screen.
    static QRect screenArea(const QDialog* sheet);

    // Gives `sheet` `size` as the rules' choice (the sheet still has no
    // size of its own); an open sheet moves as needed to stay within
    // `available` with its title bar.
    static void resizeSheet(QDialog* sheet, QSize size, QRect available);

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
