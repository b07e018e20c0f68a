#pragma once

#include <QColor>

class QPalette;

namespace vellicor {

// A colour as the pages name it: one fixed colour, a pair for the light and
// the dark appearance, or the palette's own text colour, each with an
// opacity. A plain value; it is resolved only when drawn, against the
// palette of the widget that draws it, so switching the palette between
// light and dark changes what is drawn without rebuilding anything.
class WorkspaceColor {
public:
    // Fully transparent.
    WorkspaceColor() = default;

    static WorkspaceColor fixed(const QColor& color);
    // The light colour unless the palette is dark (see `isDarkPalette`).
    static WorkspaceColor adaptive(const QColor& light, const QColor& dark);
    // The palette's window text colour, whatever it is.
    static WorkspaceColor paletteText();
    static WorkspaceColor clear() { return {}; }

    // The same colour with its opacity multiplied by `opacity` (0 to 1).
    WorkspaceColor withOpacity(double opacity) const;

    QColor resolved(const QPalette& palette) const;
    bool isClear() const {
        return m_opacity <= 0.0 ||
               (m_kind != Kind::paletteText && m_light.alpha() == 0 && m_dark.alpha() == 0);
    }

    // Whether a palette draws the dark appearance: its window colour is
    // darker than mid-grey. High-contrast and tinted dark palettes count too.
    static bool isDarkPalette(const QPalette& palette);

    bool operator==(const WorkspaceColor& other) const = default;

private:
    enum class Kind { fixed, adaptive, paletteText };

    Kind m_kind = Kind::fixed;
    QColor m_light = QColor(0, 0, 0, 0);
    QColor m_dark = QColor(0, 0, 0, 0);
    double m_opacity = 1.0;
};

} // namespace vellicor
