/*
 * Paints one tinted icon filling a widget whose size is fixed at construction, so a new symbol or
 * tint needs a repaint but no new layout. The tint is resolved at paint time and follows the
 * current palette.
 */
#include "Shell/WorkspaceSymbol.h"

#include "Shell/WorkspaceIcons.h"

#include <QPainter>

namespace vellicor {

WorkspaceSymbol::WorkspaceSymbol(const QString& symbol, int pixelSize, const WorkspaceColor& tint,
                                 QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_size(pixelSize)
    , m_tint(tint) {
    setFixedSize(pixelSize, pixelSize);
}

void WorkspaceSymbol::setSymbol(const QString& symbol) {
    if (symbol != m_symbol) {
        m_symbol = symbol;
        update();
    }
}

void WorkspaceSymbol::setTint(const WorkspaceColor& tint) {
    if (tint != m_tint) {
        m_tint = tint;
        update();
    }
}

void WorkspaceSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = m_tint.resolved(palette());
    if (!isEnabled()) {
        // Scales the tint's own opacity: 0.5 becomes 0.2 when disabled.
        color.setAlphaF(color.alphaF() * 0.4f);
    }
    WorkspaceIcons::paint(painter, QRectF(rect()), m_symbol, color);
}

} // namespace vellicor
