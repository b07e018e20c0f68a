#include "Shell/RowList.h"

#include <QApplication>
#include <QBoxLayout>
#include <QWidget>

namespace vellicor {

namespace {

// Off the screen and out of every lookup at once; deleted once control is
// back in the event loop.
void rowListRetire(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

RowList::RowList(QBoxLayout* layout)
    : RowList(layout, Options{}) {}

RowList::RowList(QBoxLayout* layout, Options options)
    : m_layout(layout)
    , m_options(std::move(options)) {}

RowList::~RowList() = default;

QWidget* RowList::widget(int index) const {
    return index >= 0 && index < count() ? m_rows[static_cast<std::size_t>(index)].widget : nullptr;
}

void RowList::place(const std::vector<Wanted>& wanted) {
    std::vector<bool> reused(m_rows.size(), false);
    std::vector<Shown> next;
    next.reserve(wanted.size());
    for (const auto& row : wanted) {
        std::size_t found = m_rows.size();
        for (std::size_t index = 0; index < m_rows.size(); ++index) {
            if (!reused[index] && m_rows[index].key == row.key && m_rows[index].widget &&
                row.sameAs(m_rows[index].value.get())) {
                found = index;
                break;
            }
        }
        if (found < m_rows.size()) {
            reused[found] = true;
            next.push_back(m_rows[found]);
            continue;
        }
        auto* widget = row.make();
        if (auto* host = m_layout->parentWidget(); host && widget->parentWidget() != host) {
            widget->setParent(host);
        }
        next.push_back({row.key, row.copy(), widget, m_nextSerial++});
    }
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        if (!reused[index] && m_rows[index].widget) {
            rowListRetire(m_rows[index].widget);
        }
    }
    m_rows = std::move(next);
    relayout();
}

void RowList::relayout() {
    // The layout is the list's own: every item goes and comes back in order.
    while (auto* item = m_layout->takeAt(0)) {
        delete item;
    }
    keepTabOrder();
    const std::size_t separators =
        m_options.separator && !m_rows.empty() ? m_rows.size() - 1 : std::size_t{0};
    while (m_separators.size() > separators) {
        rowListRetire(m_separators.back());
        m_separators.pop_back();
    }
    while (m_separators.size() < separators) {
        m_separators.push_back(m_options.separator());
    }
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        if (index > 0 && index - 1 < m_separators.size()) {
            m_layout->addWidget(m_separators[index - 1]);
        }
        m_layout->addWidget(m_rows[index].widget, 0, m_options.alignment);
    }
    if (m_options.trailingStretch) {
        m_layout->addStretch(1);
    }
}

void RowList::keepTabOrder() {
    // A widget joins the end of its window's tab order when it gets a
    // parent. Rows made earlier than a row above them move to the end in
    // turn, so the tab order follows the rows.
    std::uint64_t latest = 0;
    bool first = true;
    for (auto& row : m_rows) {
        if (first || row.serial > latest) {
            latest = row.serial;
            first = false;
            continue;
        }
        QWidget* widget = row.widget;
        QWidget* host = widget->parentWidget();
        if (!host) {
            continue;
        }
        QWidget* focus = QApplication::focusWidget();
        const bool holdsFocus = focus && (focus == widget || widget->isAncestorOf(focus));
        const bool shown = !widget->isHidden();
        widget->setParent(nullptr);
        widget->setParent(host);
        if (shown) {
            widget->show();
        }
        if (holdsFocus) {
            focus->setFocus();
        }
        row.serial = m_nextSerial++;
        latest = row.serial;
    }
}

} // namespace vellicor
