/*
 * Animates a ring of fading spokes with one timer and one counter. Showing the widget starts the
 * timer, each tick moves m_phase on by one spoke and asks for a repaint, and hiding stops it.
 * paintEvent() derives each spoke's opacity from m_phase alone, so no other animation state is
 * kept.
 */
#include "Shell/WorkspaceSpinner.h"

#include "Shell/WorkspaceTheme.h"

#include <algorithm>

#include <QPainter>
#include <QTimerEvent>

namespace vellicor {
namespace {

constexpr int spinnerSpokes = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int spinnerFrameMilliseconds = 80;

int sideOfSpinner(WorkspaceControlSize size) {
    switch (size) {
    case WorkspaceControlSize::mini:
        return 10;
    case WorkspaceControlSize::small:
        return 16;
    case WorkspaceControlSize::regular:
        return 20;
    case WorkspaceControlSize::large:
        return 32;
    }
    // Reached only by a value outside the enumerators; it gets the regular size.
    return 20;
}

} // namespace

WorkspaceSpinner::WorkspaceSpinner(WorkspaceControlSize size, QWidget* parent)
    : QWidget(parent)
    , m_side(sideOfSpinner(size)) {
    setFixedSize(m_side, m_side);
}

void WorkspaceSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start(spinnerFrameMilliseconds, this);
}

void WorkspaceSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // m_phase is kept, so the next show goes on from the same spoke.
    m_timer.stop();
}

void WorkspaceSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId()) {
        m_phase = (m_phase + 1) % spinnerSpokes;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

void WorkspaceSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = WorkspaceTheme::primary().resolved(palette());
    const double radius = m_side / 2.0;
    const double inner = radius * 0.45;
    const double width = std::max(1.2, m_side / 11.0);
    painter.translate(radius, radius);
    for (int spoke = 0; spoke < spinnerSpokes; ++spoke) {
        // The spoke at the phase is darkest; the ones behind it fade out.
        const int age = (m_phase - spoke + spinnerSpokes) % spinnerSpokes;
        QColor color = base;
        color.setAlphaF(static_cast<float>(base.alphaF() * (0.85 - 0.06 * age)));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        // The round cap adds half the pen width, so the line stops that much short and its tip
        // just touches the widget's edge.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -(radius - width / 2.0)));
        painter.rotate(360.0 / spinnerSpokes);
    }
}

} // namespace vellicor
