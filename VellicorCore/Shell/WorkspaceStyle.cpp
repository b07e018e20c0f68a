/*
 * Replaces one primitive of the Fusion style, the check box indicator, and forwards the others to
 * it. The box is drawn from the style option alone: its state flags choose between an outlined
 * empty box and a filled one with a tick or a dash, and its palette and rectangle give the colours
 * and the size.
 */
#include "Shell/WorkspaceStyle.h"

#include "Shell/WorkspaceTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace vellicor {

namespace {

void drawWorkspaceCheckBox(const QStyleOption& option, QPainter& painter) {
    const bool checked = option.state & QStyle::State_On;
    const bool partial = option.state & QStyle::State_NoChange;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    const bool pressed = option.state & QStyle::State_Sunken;
    const QPalette& palette = option.palette;

    // Square, centred in the indicator's rectangle.
    const int side = std::min(option.rect.width(), option.rect.height());
    // In a rectangle 20 wide and 16 high the side is 16, and the box spans x 2 to 18 before the
    // half-pixel inset for its outline.
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option.rect).center());
    box.adjust(0.5, 0.5, -0.5, -0.5);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled) {
        // Dims fill, mark and outline together, so the colours below need no disabled variants.
        painter.setOpacity(0.45);
    }
    if (checked || partial) {
        QColor fill = WorkspaceTheme::accent().resolved(palette);
        if (pressed) {
            // A press moves the fill further from the window's ground: lighter on a dark palette,
            // darker on a light one.
            fill = WorkspaceColor::isDarkPalette(palette) ? fill.lighter(115) : fill.darker(115);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 3.5, 3.5);
        // The accent's own contrast colour: white on the light appearance's
        // dark green, the window's dark on the dark appearance's pale green.
        QPen mark(palette.color(QPalette::Active, QPalette::HighlightedText), side / 7.0, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        // The inset and pen width scale with the box: a side of 16 leaves a mark area of 15 - 2 *
        // 3.52 = 7.96 px and a pen about 2.3 px wide.
        const QRectF inner = box.adjusted(side * 0.22, side * 0.22, -side * 0.22, -side * 0.22);
        // The dash comes first, so an option with both state flags set is drawn as partial.
        if (partial) {
            painter.drawLine(QPointF(inner.left(), inner.center().y()),
                             QPointF(inner.right(), inner.center().y()));
        } else {
            QPainterPath tick;
            tick.moveTo(inner.left(), inner.top() + inner.height() * 0.55);
            tick.lineTo(inner.left() + inner.width() * 0.38, inner.bottom() - inner.height() * 0.05);
            tick.lineTo(inner.right(), inner.top() + inner.height() * 0.08);
            painter.drawPath(tick);
        }
    } else {
        painter.setBrush(WorkspaceTheme::textBackground().resolved(palette));
        painter.setPen(QPen(
            WorkspaceTheme::primary().withOpacity(hovered || pressed ? 0.6 : 0.4).resolved(palette), 1.0));
        painter.drawRoundedRect(box, 3.5, 3.5);
    }
    // The painter belongs to the caller; without this, the opacity, pen and brush would carry over
    // into what it draws next.
    painter.restore();
}

} // namespace

WorkspaceStyle::WorkspaceStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void WorkspaceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
    // A call without an option or a painter goes to the base style, since the function below
    // dereferences both.
    if (element == PE_IndicatorCheckBox && option && painter) {
        drawWorkspaceCheckBox(*option, *painter);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace vellicor
