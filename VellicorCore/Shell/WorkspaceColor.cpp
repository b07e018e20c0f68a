/*
 * Builds colour values and turns them into a concrete QColor for a given palette. The kind set by
 * the factory functions decides which stored colour, or palette entry, resolved picks, and the
 * opacity is applied last.
 */
#include "Shell/WorkspaceColor.h"

#include <algorithm>

#include <QPalette>

namespace vellicor {

WorkspaceColor WorkspaceColor::fixed(const QColor& color) {
    WorkspaceColor result;
    // Both slots are filled because isClear looks at the alpha of each.
    result.m_light = color;
    result.m_dark = color;
    return result;
}

WorkspaceColor WorkspaceColor::adaptive(const QColor& light, const QColor& dark) {
    WorkspaceColor result;
    result.m_kind = Kind::adaptive;
    result.m_light = light;
    result.m_dark = dark;
    return result;
}

WorkspaceColor WorkspaceColor::paletteText() {
    WorkspaceColor result;
    result.m_kind = Kind::paletteText;
    return result;
}

WorkspaceColor WorkspaceColor::withOpacity(double opacity) const {
    WorkspaceColor result = *this;
    // Opacities multiply: 0.5 applied to a colour already at 0.5 gives 0.25.
    result.m_opacity = std::clamp(m_opacity * opacity, 0.0, 1.0);
    return result;
}

QColor WorkspaceColor::resolved(const QPalette& palette) const {
    QColor color;
    switch (m_kind) {
    case Kind::fixed:
        color = m_light;
        break;
    case Kind::adaptive:
        color = isDarkPalette(palette) ? m_dark : m_light;
        break;
    case Kind::paletteText:
        color = palette.color(QPalette::WindowText);
        break;
    }
    // The colour's own alpha counts too: 0.8 at opacity 0.5 is drawn at 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * m_opacity));
    return color;
}

bool WorkspaceColor::isDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace vellicor
