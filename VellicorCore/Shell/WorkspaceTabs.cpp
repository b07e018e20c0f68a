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
        setAutoExclusive(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Room for the semibold label, so selecting a tab moves nothing.
        const QFontMetrics bold(WorkspaceTheme::systemFont(14, QFont::DemiBold));
        const QFontMetrics regular(WorkspaceTheme::systemFont(14));
        const int width = std::max(bold.horizontalAdvance(text()), regular.horizontalAdvance(text()));
        return {width, bold.height() + 2 * tabVerticalPadding};
    }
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
        const QRect textRect = rect().adjusted(0, tabVerticalPadding, 0, -tabVerticalPadding);
        painter.drawText(textRect, Qt::AlignCenter, text());
        if (selected) {
            const int width = QFontMetrics(font).horizontalAdvance(text());
            const QRect underline((rect().width() - width) / 2, rect().height() - tabUnderlineHeight, width,
                                  tabUnderlineHeight);
            painter.fillRect(underline, WorkspaceTheme::accent().resolved(palette()));
        }
        if (hasFocus()) {
            painter.setPen(QPen(WorkspaceTheme::accent().withOpacity(0.6).resolved(palette()), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 5, -1, -5), 4, 4);
        }
    }
};

} // namespace

WorkspaceTabs::WorkspaceTabs(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this)) {
    // One pixel below the tabs for the baseline, which sits just under the
    // selected tab's underline.
    m_row->setContentsMargins(0, 0, 0, 1);
    m_row->setSpacing(26);
    m_row->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(1);
}

void WorkspaceTabs::setOptions(const QList<WorkspaceChoice>& options) {
    if (options == m_options) {
        return;
    }
    m_options = options;
    rebuild();
}

void WorkspaceTabs::setSelection(const QString& value) {
    m_selection = value;
    refreshSelection();
}

QAbstractButton* WorkspaceTabs::tabButton(const QString& value) const {
    for (int index = 0; index < m_options.size(); ++index) {
        if (m_options[index].value == value) {
            return m_buttons[index];
        }
    }
    return nullptr;
}

void WorkspaceTabs::rebuild() {
    for (auto* button : m_buttons) {
        // The old tab may be the one whose click led here: hide and detach
        // it now, delete it once its signal has returned.
        m_row->removeWidget(button);
        button->hide();
        button->setParent(nullptr);
        button->deleteLater();
    }
    m_buttons.clear();
    for (const auto& option : m_options) {
        auto* button = new WorkspaceTabButton(option.title, this);
        button->setObjectName(QStringLiteral("tab:") + option.value);
        button->setEnabled(option.enabled);
        const QString value = option.value;
        connect(button, &QAbstractButton::clicked, this, [this, value] {
            m_selection = value;
            refreshSelection();
            emit activated(value);
        });
        m_row->insertWidget(static_cast<int>(m_buttons.size()), button);
        m_buttons.append(button);
    }
    refreshSelection();
}

void WorkspaceTabs::refreshSelection() {
    for (int index = 0; index < m_options.size(); ++index) {
        m_buttons[index]->setChecked(m_options[index].value == m_selection);
    }
}

void WorkspaceTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), WorkspaceTheme::border().resolved(palette()));
}

} // namespace vellicor
