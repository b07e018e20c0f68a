/*
 * Paints a rounded background from a stored fill, outline and radius. Each setter asks for a
 * repaint only when its value really changes, and `paintEvent` resolves both colours anew, so no
 * resolved colour is stored that a palette change could make stale.
 */
#include "Shell/WorkspaceRoundedBox.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace vellicor {

WorkspaceRoundedBox::WorkspaceRoundedBox(QWidget* parent)
    : QWidget(parent) {}

void WorkspaceRoundedBox::setFill(const WorkspaceColor& fill) {
    if (fill != m_fill) {
        m_fill = fill;
        update();
    }
}

void WorkspaceRoundedBox::setStroke(const WorkspaceColor& stroke) {
    if (stroke != m_stroke) {
        m_stroke = stroke;
        update();
    }
}

void WorkspaceRoundedBox::setCornerRadius(double radius) {
    if (radius != m_radius) {
        m_radius = radius;
        update();
    }
}

void WorkspaceRoundedBox::paintEvent(QPaintEvent*) {
    const QColor fill = m_fill.resolved(palette());
    const QColor stroke = m_stroke.resolved(palette());
    if (fill.alpha() == 0 && stroke.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-pixel outline falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Any other radius is capped at half the height: a widget 21 px high has a box of 20, so a
    // radius of 14 is drawn as 10.
    const double radius = m_radius < 0 ? box.height() / 2.0 : std::min(m_radius, box.height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (fill.alpha() > 0) {
        painter.fillPath(path, fill);
    }
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

} // namespace vellicor
