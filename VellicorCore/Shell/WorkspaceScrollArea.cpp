#include "Shell/WorkspaceScrollArea.h"

#include <QEvent>
#include <QScrollBar>

namespace vellicor {

WorkspaceScrollArea::WorkspaceScrollArea(Qt::ScrollBarPolicy verticalPolicy, QWidget* parent)
    : QScrollArea(parent)
    , m_verticalBarHolder(verticalScrollBar()->parentWidget()) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(verticalPolicy);
    viewport()->setAutoFillBackground(false);
    // The scroll area shows and hides the bar through the widget holding it,
    // which is told so even while the window is not on screen yet.
    m_verticalBarHolder->installEventFilter(this);
    keepScrollBarGap();
}

bool WorkspaceScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_verticalBarHolder &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        keepScrollBarGap();
    }
    return QScrollArea::eventFilter(watched, event);
}

void WorkspaceScrollArea::keepScrollBarGap() {
    // The gap narrows the viewport, never the bar: the bar stays at the edge,
    // and without a bar the content reaches the edge as on a page that does
    // not scroll.
    const int gap = m_verticalBarHolder->isVisibleTo(this) ? scrollBarGap : 0;
    if (viewportMargins().right() != gap) {
        setViewportMargins(0, 0, gap, 0);
    }
}

} // namespace vellicor
