/*
 * Adapts the symbol drawings to Qt's icon interface, so that a `QIcon` holds a symbol name and a
 * tint instead of pixels. Drawing requests get their colour from `colorFor`, which resolves the
 * tint at that moment, and are passed on to `WorkspaceIcons`.
 */
#include "Shell/WorkspaceIconEngine.h"

#include "Shell/WorkspaceIcons.h"

#include <cmath>
#include <utility>

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace vellicor {

WorkspaceIconEngine::WorkspaceIconEngine(QString symbol, WorkspaceColor tint)
    : m_symbol(std::move(symbol))
    , m_tint(std::move(tint)) {}

QColor WorkspaceIconEngine::colorFor(QIcon::Mode mode) const {
    QColor color = m_tint.resolved(QGuiApplication::palette());
    // The tint's own alpha is scaled, not replaced: a tint at 0.5 is drawn at 0.2 when disabled.
    // The other modes keep the tint as it is.
    if (mode == QIcon::Disabled) {
        color.setAlphaF(color.alphaF() * 0.4f);
    }
    return color;
}

void WorkspaceIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) {
    WorkspaceIcons::paint(*painter, QRectF(rect), m_symbol, colorFor(mode));
}

QPixmap WorkspaceIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap WorkspaceIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) {
    // The pixmap carries the scale as its device pixel ratio: 15 by 15 at 1.5 is 22.5, rounded to
    // 23 pixels each way.
    const QSize pixels(static_cast<int>(std::lround(size.width() * scale)),
                       static_cast<int>(std::lround(size.height() * scale)));
    QPixmap pixmap = QPixmap::fromImage(WorkspaceIcons::render(m_symbol, pixels, colorFor(mode)));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QSize WorkspaceIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return size;
}

QIconEngine* WorkspaceIconEngine::clone() const {
    return new WorkspaceIconEngine(m_symbol, m_tint);
}

QString WorkspaceIconEngine::key() const {
    return QStringLiteral("WorkspaceIconEngine");
}

QString WorkspaceIconEngine::iconName() {
    return m_symbol;
}

bool WorkspaceIconEngine::isNull() {
    return !WorkspaceIcons::hasSymbol(m_symbol);
}

} // namespace vellicor
