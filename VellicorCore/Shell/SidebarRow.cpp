/*
 * Draws a sidebar entry by hand from three inputs: the look fixed at construction, the checked
 * state and the keyboard focus. No child widgets are involved, so the painting code alone decides
 * where symbol, title and chevron go. nextCheckState is overridden to do nothing, so a click is
 * reported but does not move the highlight; the owner does that through setSelected.
 */
#include "Shell/SidebarRow.h"

#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vellicor {

namespace {

constexpr int sidebarRowPageHeight = 37;
constexpr int sidebarRowCardHeight = 44;

} // namespace

SidebarRow::SidebarRow(const QString& title, const QString& symbol, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_look(look) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a mouse click does not focus it, so clicking does not bring up the
    // focus ring.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarRow::setSelected(bool selected) {
    if (isChecked() != selected) {
        setChecked(selected);
        update();
    }
}

QSize SidebarRow::sizeHint() const {
    return {160, m_look == Look::page ? sidebarRowPageHeight : sidebarRowCardHeight};
}

// Only the width may shrink below the hint; the height stays the one for the look, which the Fixed
// vertical policy relies on.
QSize SidebarRow::minimumSizeHint() const {
    return {60, sizeHint().height()};
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& pal = palette();
    const bool selected = isChecked();
    // The half-pixel inset puts a one-pixel outline on pixel centres, so it stays sharp and is not
    // cut off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(area, m_look == Look::page ? 7 : 8, m_look == Look::page ? 7 : 8);
        painter.fillPath(path, WorkspaceTheme::accent().withOpacity(0.10).resolved(pal));
    }
    const QColor ink =
        selected ? WorkspaceTheme::accent().resolved(pal) : WorkspaceTheme::primary().resolved(pal);
    if (hasFocus()) {
        painter.setPen(WorkspaceTheme::focusRingPen(pal));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 7, 7);
    }
    const int left = 10;
    int textLeft = 0;
    if (m_look == Look::page) {
        // The extra 2.5 centres the 15 px symbol in its 20 px column; in a 37 px high row its top
        // lands at 11.
        const QRectF symbolRect(left + 2.5, (height() - 15) / 2.0, 15, 15);
        WorkspaceIcons::paint(painter, symbolRect, m_symbol, ink);
        textLeft = left + 20 + 10;
        painter.setFont(WorkspaceTheme::systemFont(13, selected ? QFont::DemiBold : QFont::Normal));
    } else {
        const QRectF symbolRect(left, (height() - 24) / 2.0, 24, 24);
        WorkspaceIcons::paint(painter, symbolRect, m_symbol, ink);
        textLeft = left + 24 + 10;
        painter.setFont(WorkspaceTheme::systemFont(13, QFont::Medium));
        const QRectF chevron(width() - 10 - 11, (height() - 11) / 2.0, 11, 11);
        WorkspaceIcons::paint(painter, chevron, QStringLiteral("chevron.right"),
                              WorkspaceTheme::secondary().resolved(pal));
    }
    painter.setPen(ink);
    // The card also reserves room for the chevron and a gap before it. At 160 px wide, a page
    // title gets 160 - 40 - 10 = 110 px and a card title 160 - 44 - 31 = 85 px before it is
    // elided.
    const int right = m_look == Look::page ? 10 : 10 + 11 + 10;
    const QRect textRect(textLeft, 0, width() - textLeft - right, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace vellicor
