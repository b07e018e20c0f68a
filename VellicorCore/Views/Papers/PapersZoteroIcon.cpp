/*
 * Paints the icon and wraps that painting in a small widget. Sizes are fractions of the side, with
 * lower limits for the letter and the pens, so the look scales with the given rectangle. The
 * widget holds only a state and a side: a changed state schedules a repaint, and the paint event
 * hands the state to the free function.
 */
#include "Views/Papers/PapersZoteroIcon.h"

#include <algorithm>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vellicor {

void paintPapersZoteroIcon(QPainter& painter, const QRectF& rect, PapersZoteroIconState state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The icon is centred on the shorter side: a 40 by 30 rectangle gives a square of 30, inset by
    // 3 on each edge to a body of 24.
    const auto side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const auto body = square.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(204, 41, 54));
    painter.drawRoundedRect(body, side * 0.18, side * 0.18);
    QFont letter;
    // The floor keeps a tiny icon's font size positive: side 34 gives 17 pixels, side 10 gives 6
    // instead of 5.
    letter.setPixelSize(std::max(6, static_cast<int>(side * 0.5)));
    letter.setBold(true);
    painter.setFont(letter);
    painter.setPen(Qt::white);
    painter.drawText(body, Qt::AlignCenter, QStringLiteral("Z"));
    if (state == PapersZoteroIconState::saved || state == PapersZoteroIconState::failed) {
        const auto badgeSide = side * 0.42;
        // The badge reaches the square's corner, past the inset body: at side 100 it spans 58 to
        // 100, while the body ends at 90.
        const QRectF badge(square.right() - badgeSide, square.bottom() - badgeSide, badgeSide, badgeSide);
        painter.setPen(QPen(Qt::white, std::max(1.0, side * 0.04)));
        painter.setBrush(state == PapersZoteroIconState::saved ? QColor(52, 168, 83) : QColor(230, 126, 34));
        painter.drawEllipse(badge);
        QPen mark(Qt::white, std::max(1.2, side * 0.06), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        const auto c = badge.center();
        const auto u = badgeSide / 4;
        if (state == PapersZoteroIconState::saved) {
            QPainterPath tick;
            tick.moveTo(c.x() - u, c.y());
            tick.lineTo(c.x() - u * 0.2, c.y() + u * 0.8);
            tick.lineTo(c.x() + u * 1.1, c.y() - u * 0.8);
            painter.drawPath(tick);
        } else {
            painter.drawLine(QPointF(c.x(), c.y() - u * 1.1), QPointF(c.x(), c.y() + u * 0.3));
            // The pen's round cap turns this single point into a round dot.
            painter.drawPoint(QPointF(c.x(), c.y() + u * 1.0));
        }
    }
    painter.restore();
}

PapersZoteroIcon::PapersZoteroIcon(PapersZoteroIconState state, int side, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_side(side) {
    setFixedSize(side, side);
}

void PapersZoteroIcon::setState(PapersZoteroIconState state) {
    if (m_state != state) {
        m_state = state;
        update();
    }
}

void PapersZoteroIcon::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    QPainter painter(this);
    paintPapersZoteroIcon(painter, QRectF(rect()), m_state);
}

} // namespace vellicor
