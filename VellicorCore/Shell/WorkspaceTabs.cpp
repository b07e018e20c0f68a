/*
 * Draws a row of text tabs over a thin baseline. Each tab paints its label, and its underline when
 * checked, while the row paints only the baseline, in a pixel its layout keeps free below the
 * tabs. createButton() supplies the tabs to WorkspaceChoiceRow, and a tab takes its look from its
 * checked, focus and palette state at paint time.
 */
#include "Shell/WorkspaceTabs.h"

#include "Shell/WorkspaceTheme.h"

#include <algorithm>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace vellicor {
namespace {

constexpr int tabVerticalPadding = 11;
constexpr int tabUnderlineHeight = 2;

// One tab: its label with the underline when checked (checked = selected,
// which is also what assistive technology reads).
class WorkspaceTabButton : public QAbstractButton {
public:
    WorkspaceTabButton(const QString& title, QWidget* parent)
        : QAbstractButton(parent) {
        setText(title);
        setCheckable(true);
        // Checking this tab does not make the button itself uncheck its siblings.
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Room for the semibold label, so selecting a tab moves nothing.
        const QFontMetrics bold(WorkspaceTheme::systemFont(14, QFont::DemiBold));
        const QFontMetrics regular(WorkspaceTheme::systemFont(14));
        // Takes the wider of the two weights, as a semibold label is not wider in every font.
        const int width = std::max(bold.horizontalAdvance(text()), regular.horizontalAdvance(text()));
        return {width, bold.height() + 2 * tabVerticalPadding};
    }
    // The label is drawn without eliding, so a tab narrower than its hint would cut it off.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QFont font = WorkspaceTheme::systemFont(14, selected ? QFont::DemiBold : QFont::Normal);
        const WorkspaceColor ink = selected ? WorkspaceTheme::accent() : WorkspaceTheme::secondary();
        painter.setFont(font);
        painter.setPen(ink.resolved(palette()));
        // Takes away the padding sizeHint() added, which leaves the label exactly one semibold
        // line.
        const QRect textRect = rect().adjusted(0, tabVerticalPadding, 0, -tabVerticalPadding);
        painter.drawText(textRect, Qt::AlignCenter, text());
        if (selected) {
            const int width = QFontMetrics(font).horizontalAdvance(text());
            // As wide as the label, not the button, and on its last rows: in a tab 40 px high it
            // covers y 38 and 39. The row is then 41 px high with its baseline at y 40, directly
            // below.
            const QRect underline((rect().width() - width) / 2, rect().height() - tabUnderlineHeight, width,
                                  tabUnderlineHeight);
            painter.fillRect(underline, WorkspaceTheme::accent().resolved(palette()));
        }
        if (hasFocus()) {
            painter.setPen(WorkspaceTheme::focusRingPen(palette()));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 5, -1, -5), 4, 4);
        }
    }
};

} // namespace

WorkspaceTabs::WorkspaceTabs(QWidget* parent)
    : WorkspaceChoiceRow(QStringLiteral("tab:"), 0, parent) {
    // One pixel below the tabs for the baseline, which sits just under the
    // selected tab's underline.
    row()->setContentsMargins(0, 0, 0, 1);
    row()->setSpacing(26);
    // Takes up the width left over, since the tabs have a fixed size while the row expands.
    row()->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Leaves room for the baseline even when there are no tabs.
    setMinimumHeight(1);
}

QAbstractButton* WorkspaceTabs::createButton(const WorkspaceChoice& option) {
    auto* button = new WorkspaceTabButton(option.title, this);
    button->setEnabled(option.enabled);
    return button;
}

void WorkspaceTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Must stay as high as the bottom margin set in the constructor; a thicker line would run
    // under the tabs.
    painter.fillRect(QRect(0, height() - 1, width(), 1), WorkspaceTheme::border().resolved(palette()));
}

} // namespace vellicor
