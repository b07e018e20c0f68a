/*
 * Helpers for tests that draw widgets and compare colours, with the palettes taken from the
 * workspace theme itself.
 */
#include "ShellTestSupport.h"

#include "Shell/WorkspaceTheme.h"

#include <cstdlib>

#include <QLayout>

namespace vellicor::test {

::testing::AssertionResult colorsMatch(const QColor& actual, const QColor& expected) {
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    // A red of 128 matches 127 or 129 but not 130; alpha gets the same tolerance.
    if (std::abs(a.red() - e.red()) <= 1 && std::abs(a.green() - e.green()) <= 1 &&
        std::abs(a.blue() - e.blue()) <= 1 && std::abs(a.alpha() - e.alpha()) <= 1) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "colour " << a.name(QColor::HexArgb).toStdString()
                                         << ", expected " << e.name(QColor::HexArgb).toStdString();
}

QImage grabbedImage(QWidget& widget) {
    // A widget that was never shown may not have its style or layout applied yet, so both are
    // forced before drawing.
    widget.ensurePolished();
    if (widget.layout()) {
        widget.layout()->activate();
    }
    return widget.grab().toImage();
}

QPalette lightPalette() {
    return WorkspaceTheme::palette(WorkspaceAppearance::light);
}

QPalette darkPalette() {
    return WorkspaceTheme::palette(WorkspaceAppearance::dark);
}

} // namespace vellicor::test
