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
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFont(WorkspaceTheme::font(WorkspaceTextStyle::callout));
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::DemiBold));
        return {metrics.horizontalAdvance(text()) + 2 * segmentHorizontalPadding,
                metrics.height() + 2 * segmentVerticalPadding};
    }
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
        const QString shown = QFontMetrics(textFont).elidedText(
            text(), Qt::ElideRight, std::max(0, width() - 2 * segmentHorizontalPadding));
        painter.drawText(rect(), Qt::AlignCenter, shown);
        if (hasFocus()) {
            painter.setPen(QPen(WorkspaceTheme::accent().withOpacity(0.6).resolved(palette()), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), segmentRadius, segmentRadius);
        }
    }
};

} // namespace

WorkspaceSegmentedControl::WorkspaceSegmentedControl(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this)) {
    m_row->setContentsMargins(segmentTrackInset, segmentTrackInset, segmentTrackInset, segmentTrackInset);
    m_row->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WorkspaceSegmentedControl::setOptions(const QList<WorkspaceChoice>& options) {
    if (options == m_options) {
        return;
    }
    m_options = options;
    rebuild();
}

void WorkspaceSegmentedControl::setSelection(const QString& value) {
    m_selection = value;
    refreshSelection();
}

QAbstractButton* WorkspaceSegmentedControl::segmentButton(const QString& value) const {
    for (int index = 0; index < m_options.size(); ++index) {
        if (m_options[index].value == value) {
            return m_buttons[index];
        }
    }
    return nullptr;
}

void WorkspaceSegmentedControl::rebuild() {
    for (auto* button : m_buttons) {
        // May be the segment whose click led here: detach now, delete later.
        m_row->removeWidget(button);
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    m_buttons.clear();
    for (const auto& option : m_options) {
        auto* button = new WorkspaceSegmentButton(option.title, this);
        button->setObjectName(QStringLiteral("segment:") + option.value);
        button->setEnabled(option.enabled);
        const QString value = option.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            m_selection = value;
            refreshSelection();
            emit activated(value);
        });
        m_row->addWidget(button, 1);
        m_buttons.append(button);
    }
    refreshSelection();
}

void WorkspaceSegmentedControl::refreshSelection() {
    for (int index = 0; index < m_options.size(); ++index) {
        m_buttons[index]->setChecked(m_options[index].value == m_selection);
    }
    update();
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
    for (int index = 1; index < m_buttons.size(); ++index) {
        if (m_buttons[index - 1]->isChecked() || m_buttons[index]->isChecked()) {
            continue;
        }
        const QRect left = m_buttons[index - 1]->geometry();
        const QRect right = m_buttons[index]->geometry();
        const double x = (left.right() + right.left()) / 2.0 + 0.5;
        painter.drawLine(QPointF(x, left.top() + 4), QPointF(x, left.bottom() - 4));
    }
}

} // namespace vellicor
