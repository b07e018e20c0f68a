/*
 * Paints a push button by hand and works out its natural size from the same numbers. The kind,
 * size and symbol setters store a value, then ask for a new layout and a repaint; sizeHint and
 * paintEvent read the stored values back. Both build the content as symbol, gap and text, so a
 * change to one of them must be made in the other too. Hover is tracked in a flag that the enter
 * and leave events set and paintEvent reads.
 */
#include "Shell/WorkspaceButton.h"

#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceTheme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace vellicor {
namespace {

constexpr int buttonSymbolGap = 5;
constexpr double buttonCornerRadius = 6.0;

// Mini and small share the callout font. Regular leaves the switch for the final return, which
// also gives any value outside the enumeration a font.
QFont fontOfButtonSize(WorkspaceControlSize size) {
    switch (size) {
    case WorkspaceControlSize::mini:
    case WorkspaceControlSize::small:
        return WorkspaceTheme::font(WorkspaceTextStyle::callout);
    case WorkspaceControlSize::large:
        return WorkspaceTheme::systemFont(14);
    case WorkspaceControlSize::regular:
        break;
    }
    return WorkspaceTheme::font(WorkspaceTextStyle::body);
}

} // namespace

WorkspaceButton::WorkspaceButton(const QString& text, WorkspaceButtonKind kind, QWidget* parent)
    : QPushButton(text, parent)
    , m_kind(kind) {
    // The size member already holds its default, regular, so a new button starts with the body
    // font.
    setFont(fontOfButtonSize(m_size));
    setCursor(kind == WorkspaceButtonKind::link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void WorkspaceButton::setKind(WorkspaceButtonKind kind) {
    m_kind = kind;
    setCursor(kind == WorkspaceButtonKind::link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateGeometry();
    update();
}

void WorkspaceButton::setControlSize(WorkspaceControlSize size) {
    m_size = size;
    setFont(fontOfButtonSize(size));
    updateGeometry();
    update();
}

void WorkspaceButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

// Plain and link buttons draw no bezel, so they keep 2 px at each side whatever the control size.
// Mini and small both get 8.
int WorkspaceButton::horizontalPadding() const {
    if (m_kind == WorkspaceButtonKind::link || m_kind == WorkspaceButtonKind::plain) {
        return 2;
    }
    return m_size == WorkspaceControlSize::large ? 16 : m_size == WorkspaceControlSize::regular ? 12 : 8;
}

int WorkspaceButton::verticalPadding() const {
    return m_size == WorkspaceControlSize::large ? 8 : m_size == WorkspaceControlSize::regular ? 5 : 3;
}

// The symbol is a square as tall as the font's ascent, so it grows and shrinks with the control
// size.
int WorkspaceButton::symbolSide() const {
    return QFontMetrics(font()).ascent();
}

// A regular standard button with text 60 px wide, an ascent of 12 and a font height of 16 is 12 +
// 5 + 60 + 2 * 12 = 101 wide and 16 + 2 * 5 = 26 high. A button with only a symbol adds no gap.
QSize WorkspaceButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty()) {
        width += symbolSide() + (text().isEmpty() ? 0 : buttonSymbolGap);
    }
    return {width + 2 * horizontalPadding(), metrics.height() + 2 * verticalPadding()};
}

QSize WorkspaceButton::minimumSizeHint() const {
    return sizeHint();
}

void WorkspaceButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void WorkspaceButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void WorkspaceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before any drawing, because painter opacity affects only what is drawn after it.
        painter.setOpacity(0.4);
    }
    const QPalette& colors = palette();
    // The half-pixel inset centres the 1 px outline on pixels, so it is neither blurred nor cut
    // off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, buttonCornerRadius, buttonCornerRadius);

    QColor ink;
    switch (m_kind) {
    case WorkspaceButtonKind::standard:
        painter.fillPath(shape, WorkspaceTheme::controlBackground().resolved(colors));
        painter.setPen(QPen(WorkspaceTheme::primary().withOpacity(0.15).resolved(colors), 1.0));
        painter.drawPath(shape);
        ink = WorkspaceTheme::primary().resolved(colors);
        break;
    case WorkspaceButtonKind::prominent:
        painter.fillPath(shape, WorkspaceTheme::accent().resolved(colors));
        // The page background reads on the accent in both appearances.
        ink = WorkspaceTheme::background().resolved(colors);
        break;
    case WorkspaceButtonKind::plain:
        ink = WorkspaceTheme::primary().resolved(colors);
        break;
    case WorkspaceButtonKind::link:
        ink = WorkspaceTheme::accent().resolved(colors);
        break;
    }
    const bool bezeled = m_kind == WorkspaceButtonKind::standard || m_kind == WorkspaceButtonKind::prominent;
    // The wash goes over the fill but under the symbol and text, which are drawn later. Pressed
    // wins over hovered: 0.12 instead of 0.05.
    if (bezeled && isEnabled() && (isDown() || m_hovered)) {
        painter.fillPath(shape,
                         WorkspaceTheme::primary().withOpacity(isDown() ? 0.12 : 0.05).resolved(colors));
    }
    // Without a bezel there is nothing to shade, so a press fades the ink instead, an alpha of 1.0
    // becoming 0.6.
    if (!bezeled && isDown()) {
        ink.setAlphaF(ink.alphaF() * 0.6f);
    }

    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int symbol = m_symbol.isEmpty() ? 0 : symbolSide();
    const int gap = symbol > 0 && !text().isEmpty() ? buttonSymbolGap : 0;
    const double contentWidth = symbol + gap + textWidth;
    // Centres symbol, gap and text as one block. In the 101 px example the content is 77 wide, so
    // the symbol starts at 12 and the text at 12 + 12 + 5 = 29.
    double x = (width() - contentWidth) / 2.0;
    if (symbol > 0) {
        WorkspaceIcons::paint(painter, QRectF(x, (height() - symbol) / 2.0, symbol, symbol), m_symbol, ink);
        x += symbol + gap;
    }
    painter.setFont(font());
    painter.setPen(ink);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, static_cast<int>(width() - x));
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);

    // Drawn last so that nothing covers it. Plain and link buttons get the same rounded outline,
    // though their shape is otherwise not drawn.
    if (hasFocus()) {
        painter.setPen(WorkspaceTheme::focusRingPen(colors));
        painter.drawPath(shape);
    }
}

} // namespace vellicor
