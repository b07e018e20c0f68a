/*
 * Shows plain text in a theme font and in a colour that follows the surrounding palette.
 * `applyInk` turns the ink into a palette of the label's own; it runs at construction, when the
 * ink changes, and when Qt reports a new palette or parent. Painting is left to `QLabel` unless a
 * minimum scale is set and the line is too wide; then `paintEvent` draws the text at the scale
 * `drawnScale` works out.
 */
#include "Shell/WorkspaceLabel.h"

#include "Shell/WorkspaceTheme.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellicor {

WorkspaceLabel::WorkspaceLabel(QWidget* parent)
    : WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::body), WorkspaceTheme::primary(),
                     parent) {}

WorkspaceLabel::WorkspaceLabel(const QString& text, WorkspaceTextStyle style, QWidget* parent)
    : WorkspaceLabel(text, WorkspaceTheme::font(style), WorkspaceTheme::primary(), parent) {}

WorkspaceLabel::WorkspaceLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                               QWidget* parent)
    : QLabel(parent)
    , m_ink(ink) {
    // Texts come from stored rows and servers: never read them as markup.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    applyInk();
}

void WorkspaceLabel::setTextStyle(WorkspaceTextStyle style) {
    setFont(WorkspaceTheme::font(style));
}

void WorkspaceLabel::setInk(const WorkspaceColor& ink) {
    if (ink == m_ink) {
        return;
    }
    m_ink = ink;
    applyInk();
}

void WorkspaceLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

QSize WorkspaceLabel::minimumSizeHint() const {
    const QSize natural = QLabel::minimumSizeHint();
    if (wordWrap()) {
        return QSize(0, natural.height());
    }
    if (m_minimumScale < 1.0) {
        // The least width is that of the text at its smallest scale: 200 px of text at 0.5 asks
        // for 100 px plus the side margins, so a layout may narrow the label that far.
        const auto width = QFontMetricsF(font()).horizontalAdvance(text()) * m_minimumScale;
        return QSize(static_cast<int>(std::ceil(width)) + contentsMargins().left() +
                         contentsMargins().right(),
                     natural.height());
    }
    return natural;
}

void WorkspaceLabel::setMinimumScale(double scale) {
    // A scale of 0 becomes 0.1. The minimum size hint depends on this value, so the layout has to
    // be told as well as the painting.
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    updateGeometry();
    update();
}

double WorkspaceLabel::drawnScale() const {
    if (m_minimumScale >= 1.0 || wordWrap()) {
        return 1.0;
    }
    const auto needed = QFontMetricsF(font()).horizontalAdvance(text());
    const auto available = static_cast<double>(contentsRect().width());
    // The second test keeps text without width, such as an empty one, out of the division.
    if (needed <= available || needed <= 0.0) {
        return 1.0;
    }
    // 200 px of text in 150 px gives 0.75. In 60 px it would be 0.3, but a minimum of 0.5 holds,
    // and `paintEvent` elides the rest.
    return std::max(m_minimumScale, available / needed);
}

void WorkspaceLabel::paintEvent(QPaintEvent* event) {
    const double scale = drawnScale();
    if (scale >= 1.0) {
        QLabel::paintEvent(event);
        return;
    }
    // Smaller text on the baseline of the full-size one, so a unit beside
    // it stays aligned; what still does not fit is cut with an ellipsis.
    QPainter painter(this);
    QFont smaller = font();
    // A font sized in points reports a pixel size of -1, so each kind is scaled in its own unit.
    // Pixel sizes are whole and must be above zero: 13 at 0.75 is 9.75, cut to 9.
    if (font().pixelSize() > 0) {
        smaller.setPixelSize(std::max(1, static_cast<int>(std::floor(font().pixelSize() * scale))));
    } else {
        smaller.setPointSizeF(font().pointSizeF() * scale);
    }
    painter.setFont(smaller);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QFontMetricsF full(font());
    const QFontMetricsF metrics(smaller);
    // Measured with the full-size font: in an area 30 high from 0, a font of height 20 and ascent
    // 16 gives 5 + 16 = 21, whatever the scale.
    const double baseline = area.top() + (area.height() - full.height()) / 2.0 + full.ascent();
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(QPointF(area.left(), baseline), shown);
}

void WorkspaceLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyInk();
    }
}

void WorkspaceLabel::applyInk() {
    // `setPalette` below raises a palette change that comes back here through `changeEvent`; the
    // flag ends that nested call.
    if (m_applyingInk) {
        return;
    }
    m_applyingInk = true;
    // The ink is resolved against the inherited palette, not this label's
    // own, whose text colour is the previous ink.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QColor color = m_ink.resolved(inherited);
    if (palette().color(QPalette::Active, QPalette::WindowText) != color) {
        // Only the two text roles are set, so every other role keeps
        // following the parent's palette.
        QColor disabled = color;
        disabled.setAlphaF(color.alphaF() * 0.45f);
        QPalette own;
        for (const auto role : {QPalette::WindowText, QPalette::Text}) {
            own.setColor(QPalette::Active, role, color);
            own.setColor(QPalette::Inactive, role, color);
            own.setColor(QPalette::Disabled, role, disabled);
        }
        setPalette(own);
    }
    m_applyingInk = false;
}

} // namespace vellicor
