/*
 * Draws a rounded, optionally checkable button whose text is shown by a child label and whose size
 * comes from its layout. Style changes pass through applyStyle, which hands font, ink and padding
 * to the label and layout, while paintEvent reads the fill, outline and radius straight from the
 * stored style. The remove button is created on first request and reports through its own signal.
 */
#include "Shell/WorkspaceChip.h"

#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceLabel.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace vellicor {

WorkspaceChip::WorkspaceChip(const QString& text, const WorkspaceChipStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_label(new WorkspaceLabel(text, style.font, style.ink, this)) {
    // The text is held twice, by the base class for text() and by the label for display;
    // setChipText keeps the two equal.
    QAbstractButton::setText(text);
    m_label->setObjectName(QStringLiteral("chipText"));
    m_label->setWordWrap(false);
    // Clicks on the text belong to the chip.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(8);
    layout->addWidget(m_label);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
    // Must follow the creation of the layout, since applyStyle sets the margins on layout().
    applyStyle();
}

void WorkspaceChip::setChipText(const QString& text) {
    QAbstractButton::setText(text);
    m_label->setText(text);
}

void WorkspaceChip::setChipStyle(const WorkspaceChipStyle& style) {
    if (style == m_style) {
        return;
    }
    m_style = style;
    applyStyle();
}

void WorkspaceChip::setRemovable(const QString& symbol, const WorkspaceColor& tint,
                                 const QString& accessibleName) {
    // Created and connected only once, so later calls just change the icon and name, and one click
    // still gives one removeRequested.
    if (!m_remove) {
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("remove"));
        m_remove->setAutoRaise(true);
        m_remove->setCursor(Qt::PointingHandCursor);
        m_remove->setStyleSheet(
            QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        connect(m_remove, &QToolButton::clicked, this, &WorkspaceChip::removeRequested);
        static_cast<QHBoxLayout*>(layout())->addWidget(m_remove);
    }
    m_remove->setIcon(WorkspaceIcons::icon(symbol, tint));
    // A 13 px font gives a 13 px icon and an 8 px font gives 10. A font sized in points reports a
    // pixel size of -1 and also gives 10.
    const int side = std::max(10, m_style.font.pixelSize());
    m_remove->setIconSize(QSize(side, side));
    m_remove->setToolTip(accessibleName);
    m_remove->setAccessibleName(accessibleName);
}

void WorkspaceChip::applyStyle() {
    m_label->setFont(m_style.font);
    m_label->setInk(m_style.ink);
    layout()->setContentsMargins(m_style.horizontalPadding, m_style.verticalPadding,
                                 m_style.horizontalPadding, m_style.verticalPadding);
    update();
}

void WorkspaceChip::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

void WorkspaceChip::paintEvent(QPaintEvent*) {
    const bool on = isCheckable() && isChecked();
    QColor fill = (on ? m_style.checkedFill : m_style.fill).resolved(palette());
    QColor stroke = (on ? m_style.checkedStroke : m_style.stroke).resolved(palette());
    // Halves the alpha of the shape's own colours only; the label is a separate widget and is not
    // touched here.
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5f);
        stroke.setAlphaF(stroke.alphaF() * 0.5f);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A negative radius asks for a capsule. Other radii are capped at half the height: in a box 27
    // high, 6 stays 6 but 20 becomes 13.5.
    const double radius =
        m_style.cornerRadius < 0 ? box.height() / 2.0 : std::min(m_style.cornerRadius, box.height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    if (stroke.alpha() > 0) {
        painter.setPen(QPen(stroke, 1.0));
        painter.drawPath(path);
    }
    if (hasFocus()) {
        painter.setPen(WorkspaceTheme::focusRingPen(palette()));
        painter.drawPath(path);
    }
}

} // namespace vellicor
