/*
 * Paints the Zotero icon, alone or as an action icon with a tinted circle and a state badge, and
 * wraps each form in a small fixed-size widget. The free paint functions do the drawing, so other
 * widgets can use them inside their own paint events. The image comes from the shared
 * ZoteroIconSource, which may not have it yet; a symbol is drawn until then. Widgets that show the
 * icon therefore register for a repaint when the source reports a change.
 */
#include "Views/Outputs/ZoteroIcon.h"

#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceTheme.h"
#include "Views/Outputs/ZoteroIconSource.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace vellicor {

namespace {

// All that differs between the states; sizes and positions are the same for each.
struct ZoteroActionLook {
    WorkspaceColor fill;
    WorkspaceColor outline;
    double iconOpacity;
    const char* badgeSymbol;
    WorkspaceColor badge;
};

ZoteroActionLook zoteroActionLook(ZoteroActionState state) {
    switch (state) {
    case ZoteroActionState::setupRequired:
        return {WorkspaceTheme::primary().withOpacity(0.06), WorkspaceTheme::primary().withOpacity(0.10),
                0.62, "plus", WorkspaceTheme::accent()};
    case ZoteroActionState::ready:
        return {WorkspaceTheme::red().withOpacity(0.08), WorkspaceTheme::red().withOpacity(0.20), 1.0, "plus",
                WorkspaceTheme::accent()};
    case ZoteroActionState::saved:
        return {WorkspaceTheme::green().withOpacity(0.12), WorkspaceTheme::green().withOpacity(0.28), 1.0,
                "checkmark", WorkspaceTheme::green()};
    // Leaves the switch for the return below, so the function also returns a look for a value
    // outside the enumerators. With no default label, compilers can warn when a new state isn't
    // handled.
    case ZoteroActionState::failed:
        break;
    }
    return {WorkspaceTheme::red().withOpacity(0.14), WorkspaceTheme::red().withOpacity(0.30), 1.0,
            "exclamationmark", WorkspaceTheme::red()};
}

// The largest square centred in `rect`: 40 × 30 at the origin gives a side of 30 starting at x =
// 5, y = 0.
QRectF zoteroSquare(const QRectF& rect) {
    const auto side = std::min(rect.width(), rect.height());
    return {rect.center().x() - side / 2, rect.center().y() - side / 2, side, side};
}

} // namespace

// The widget is the receiver, so Qt drops the connection when it is destroyed. `update` is
// overloaded, and the empty qOverload picks the form without arguments. The first call to
// `shared()` also starts the read of the icon.
void repaintOnZoteroIcon(QWidget* widget) {
    QObject::connect(&ZoteroIconSource::shared(), &ZoteroIconSource::imageChanged, widget,
                     qOverload<>(&QWidget::update));
}

double zoteroBadgeFontSize(double side) {
    return std::max(0.32 * side, 11.0);
}

void paintZoteroIcon(QPainter& painter, const QRectF& rect, double opacity) {
    painter.save();
    // Multiplied into the painter's own opacity, so a caller that already fades its drawing keeps
    // that fade: 0.5 × 0.62 gives 0.31.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto square = zoteroSquare(rect);
    if (const auto& image = ZoteroIconSource::shared().image()) {
        // Keeps the image's proportions: 128 × 64 in a square of 34 becomes 34 × 17, with 8.5 left
        // free above and below.
        QSizeF fitted = QSizeF(image->size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center().x() - fitted.width() / 2,
                            square.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
        painter.drawImage(target, *image);
    } else {
        WorkspaceIcons::paint(painter, square, QStringLiteral("books.vertical.fill"),
                              WorkspaceTheme::red().resolved(QGuiApplication::palette()));
    }
    painter.restore();
}

void paintZoteroActionIcon(QPainter& painter, const QRectF& rect, ZoteroActionState state) {
    const auto look = zoteroActionLook(state);
    const auto square = zoteroSquare(rect);
    const auto side = square.width();
    // Resolved against the application palette, so both appearances follow it.
    const QPalette palette = QGuiApplication::palette();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(look.fill.resolved(palette));
    painter.setPen(QPen(look.outline.resolved(palette), 1));
    // A pen of width 1 reaches half its width to either side of the path; the half-unit inset
    // keeps the outline inside the square.
    painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));

    // For a side of 50 the icon is 34 wide and the badge centre lies 13 right of and below the
    // middle, at 38, 38.
    const auto iconSide = 0.68 * side;
    const auto centre = square.center();
    paintZoteroIcon(painter, QRectF(centre.x() - iconSide / 2, centre.y() - iconSide / 2, iconSide, iconSide),
                    look.iconOpacity);

    // The badge is the symbol plus a margin of 2 on each side: a side of 50 gives a symbol of 16
    // and a badge of 20. Below a side of about 34.4 the minimum of 11 takes over, so the badge
    // stops shrinking with the icon.
    const auto symbol = zoteroBadgeFontSize(side);
    const auto badgeSide = symbol + 4;
    const QPointF badgeCentre(centre.x() + 0.26 * side, centre.y() + 0.26 * side);
    const QRectF badge(badgeCentre.x() - badgeSide / 2, badgeCentre.y() - badgeSide / 2, badgeSide,
                       badgeSide);
    painter.setBrush(look.badge.resolved(palette));
    // Outlined in the background colour, which sets the badge apart from the icon it overlaps. It
    // must be drawn after the icon to lie on top.
    painter.setPen(QPen(WorkspaceTheme::background().resolved(palette), 1));
    painter.drawEllipse(badge);
    // The symbol is drawn a little inside its em box, as a bold glyph would be.
    const auto inset = symbol * 0.18;
    WorkspaceIcons::paint(painter, badge.adjusted(2 + inset, 2 + inset, -2 - inset, -2 - inset),
                          QString::fromLatin1(look.badgeSymbol), Qt::white);
    painter.restore();
}

ZoteroIcon::ZoteroIcon(double size, double opacity, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_opacity(opacity) {
    setAccessibleName(QStringLiteral("Zotero"));
    // Rounded up to whole pixels, so a fractional size isn't cut off: 18.5 gives 19. `sizeHint`
    // rounds the same way to agree with the fixed size.
    const auto side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    repaintOnZoteroIcon(this);
}

QSize ZoteroIcon::sizeHint() const {
    const auto side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void ZoteroIcon::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    QPainter painter(this);
    // Paints into the widget's whole rounded-up rectangle, not into `m_size`.
    paintZoteroIcon(painter, QRectF(rect()), m_opacity);
}

ZoteroActionIcon::ZoteroActionIcon(ZoteroActionState state, double size, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_size(size) {
    setAccessibleName(QStringLiteral("Zotero"));
    const auto side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    repaintOnZoteroIcon(this);
}

void ZoteroActionIcon::setState(ZoteroActionState state) {
    // Setting the same state again costs no repaint. The new look is worked out from `m_state` in
    // the next paint event.
    if (m_state != state) {
        m_state = state;
        update();
    }
}

QSize ZoteroActionIcon::sizeHint() const {
    const auto side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void ZoteroActionIcon::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    QPainter painter(this);
    paintZoteroActionIcon(painter, QRectF(rect()), m_state);
}

} // namespace vellicor
