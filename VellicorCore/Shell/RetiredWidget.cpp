/*
 * Owns at most one detached widget, deleted by the timer, by the next retire() or with the holder.
 */
#include "Shell/RetiredWidget.h"

#include <QTimer>
#include <QWidget>

namespace vellicor {

RetiredWidget::~RetiredWidget() = default;

void RetiredWidget::retire(QWidget* widget) {
    if (!widget) {
        return;
    }
    widget->hide();
    // Without a parent, the widget has the holder as its one owner.
    widget->setParent(nullptr);
    m_widget.reset(widget);
    QTimer::singleShot(lifetime, m_owner, [this] { m_widget.reset(); });
}

} // namespace vellicor
