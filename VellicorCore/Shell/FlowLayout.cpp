/*
 * Wraps items into rows, using one routine, `arrange`, both to measure and to place them.
 * `heightForWidth` runs it without applying and `setGeometry` runs it with applying, so the
 * reported height and the real rows follow the same rules. Adding or taking an item invalidates
 * the layout, so cached sizes are worked out again.
 */
#include "Shell/FlowLayout.h"

#include <algorithm>

#include <QWidget>

namespace vellicor {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items; `takeAt` answers null once the list is empty, which ends the
    // loop.
    while (auto* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // The height of 0 has no effect, since `arrange` reads only the position and the width.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const auto* item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // The natural size: every item in one row.
    int width = 0;
    int height = 0;
    for (const auto* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        // Spacing goes only between items: widths 30 and 50 with a spacing of 8 give 88.
        width += (width > 0 ? m_horizontalSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (auto* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = item->sizeHint();
        // `right()` is the last pixel inside the area, hence the + 1. In a width of 100 with a
        // spacing of 8, two items of 46 fit, as 54 + 46 is exactly 100. The first item never
        // wraps, so an item too wide leaves no blank row above it.
        if (!rowEmpty && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + m_verticalSpacing;
            rowHeight = 0;
        }
        if (apply) {
            // An item wider than the area is cut to its width, and a negative width counts as 0.
            item->setGeometry(
                QRect(QPoint(x, y), QSize(std::min(size.width(), std::max(area.width(), 0)), size.height())));
        }
        x += size.width() + m_horizontalSpacing;
        rowHeight = std::max(rowHeight, size.height());
        rowEmpty = false;
    }
    // Measured from the top of `rect`, both margins included; with no visible items only the
    // margins remain.
    return y + rowHeight - rect.y() + margins.bottom();
}

} // namespace vellicor
