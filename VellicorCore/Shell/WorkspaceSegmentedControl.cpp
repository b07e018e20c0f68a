/*
 * Draws a segmented picker in two layers: the control paints the track and the separators, and
 * each segment paints its raised box, title and focus ring on top. createButton() supplies the
 * segments to WorkspaceChoiceRow, and their checked state is what both layers read: a checked
 * segment looks raised, and the control leaves out the separators beside it. Colours are resolved
 * against the palette at paint time, so none are cached here.
 */
#include "Shell/WorkspaceSegmentedControl.h"

#include "Shell/WorkspaceTheme.h"

#include <algorithm>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vellicor {
namespace {

constexpr int segmentTrackInset = 2;
constexpr int segmentHorizontalPadding = 12;
constexpr int segmentVerticalPadding = 4;
constexpr double segmentTrackRadius = 7.0;
constexpr double segmentRadius = 5.5;

// One segment; checked = selected (what assistive technology reads too).
class WorkspaceSegmentButton : public QAbstractButton {
public:
    WorkspaceSegmentButton(const QString& title, QWidget* parent)
        : QAbstractButton(parent) {
        setText(title);
        setCheckable(true);
        // Tab reaches a segment but a click does not focus it, so the ring in paintEvent() follows
        // keyboard use.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFont(WorkspaceTheme::font(WorkspaceTextStyle::callout));
    }

    // Measured in the semibold weight even while unselected, because paintEvent() switches to it
    // on selection; measuring the current weight would make the row shift or cut the title.
    QSize sizeHint() const override {
        const QFontMetrics metrics(WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::DemiBold));
        return {metrics.horizontalAdvance(text()) + 2 * segmentHorizontalPadding,
                metrics.height() + 2 * segmentVerticalPadding};
    }
    // The width covers the padding alone, so a tight row can squeeze a segment until its title is
    // elided away; the height is still a full line.
    QSize minimumSizeHint() const override {
        const QFontMetrics metrics(font());
        return {2 * segmentHorizontalPadding, metrics.height() + 2 * segmentVerticalPadding};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            // The 1 px pen is centred on the path, so the half-pixel inset keeps the outline on
            // whole pixels and inside the widget.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(box, segmentRadius, segmentRadius);
            painter.fillPath(path, WorkspaceTheme::surface().resolved(palette()));
            painter.setPen(QPen(WorkspaceTheme::primary().withOpacity(0.12).resolved(palette()), 1.0));
            painter.drawPath(path);
        }
        QColor ink = WorkspaceTheme::primary().resolved(palette());
        if (!isEnabled()) {
            ink = WorkspaceTheme::secondary().withOpacity(0.6).resolved(palette());
        }
        QFont textFont = font();
        textFont.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        painter.setFont(textFont);
        painter.setPen(ink);
        // Elided in the weight being drawn: a segment 80 px wide leaves 80 - 24 = 56 px for text.
        // Below 24 px the limit stays at 0 instead of going negative.
        const QString shown = QFontMetrics(textFont).elidedText(
            text(), Qt::ElideRight, std::max(0, width() - 2 * segmentHorizontalPadding));
        painter.drawText(rect(), Qt::AlignCenter, shown);
        if (hasFocus()) {
            painter.setPen(WorkspaceTheme::focusRingPen(palette()));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), segmentRadius, segmentRadius);
        }
    }
};

} // namespace

WorkspaceSegmentedControl::WorkspaceSegmentedControl(QWidget* parent)
    : WorkspaceChoiceRow(QStringLiteral("segment:"), 1, parent) {
    row()->setContentsMargins(segmentTrackInset, segmentTrackInset, segmentTrackInset, segmentTrackInset);
    row()->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QAbstractButton* WorkspaceSegmentedControl::createButton(const WorkspaceChoice& option) {
    auto* button = new WorkspaceSegmentButton(option.title, this);
    button->setEnabled(option.enabled);
    return button;
}

void WorkspaceSegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), segmentTrackRadius,
                         segmentTrackRadius);
    painter.fillPath(track, WorkspaceTheme::primary().withOpacity(0.06).resolved(palette()));
    // Thin separators between two segments that are both unselected.
    painter.setPen(QPen(WorkspaceTheme::primary().withOpacity(0.12).resolved(palette()), 1.0));
    for (int index = 1; index < buttons().size(); ++index) {
        if (buttons()[index - 1]->isChecked() || buttons()[index]->isChecked()) {
            continue;
        }
        const QRect left = buttons()[index - 1]->geometry();
        const QRect right = buttons()[index]->geometry();
        // QRect::right() is the last pixel inside, hence the extra half. With segments ending at
        // 51 and starting at 54, x is 52.5 + 0.5 = 53, the middle of the 2 px gap.
        const double x = (left.right() + right.left()) / 2.0 + 0.5;
        painter.drawLine(QPointF(x, left.top() + 4), QPointF(x, left.bottom() - 4));
    }
}

} // namespace vellicor
