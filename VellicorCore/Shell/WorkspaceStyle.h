#pragma once

#include <QProxyStyle>

namespace vellicor {

// The widget style of the whole program: Fusion, which honours palettes,
// with the kit's own check box. Fusion outlines an unchecked box a shade
// darker than the window, which a dark window swallows, and marks a checked
// one with a bare tick; the kit's box has an outline in the text colour and
// a checked box filled with the accent, legible in both appearances.
class WorkspaceStyle final : public QProxyStyle {
    Q_OBJECT
public:
    WorkspaceStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace vellicor
