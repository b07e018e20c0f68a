#include "Shell/WorkspaceSheetBody.h"

#include <algorithm>

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

namespace vellicor {

WorkspaceSheetBody::WorkspaceSheetBody(QWidget* content, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("sheetBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
}

QSize WorkspaceSheetBody::sizeHint() const {
    const QWidget* content = widget();
    if (!content) {
        return QScrollArea::sizeHint();
    }
    QSize hint =
        content->sizeHint().expandedTo(content->minimumSizeHint()).expandedTo(content->minimumSize());
    if (content->hasHeightForWidth()) {
        // Once laid out, the content's wrapped lines are measured at the
        // width it has (the sheet's, not the content's own preference), so
        // the sheet is made exactly tall enough.
        const int width = testAttribute(Qt::WA_Resized) && contentsRect().width() > 0 ? contentsRect().width()
                                                                                      : hint.width();
        hint.setHeight(content->heightForWidth(width));
    }
    return hint;
}

bool WorkspaceSheetBody::eventFilter(QObject* watched, QEvent* event) {
    // The content laid itself out anew (a form replaced a choice): the
    // sheet is told the body now asks for another height. A scroll area
    // would only move its scroll bars.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

QSize WorkspaceSheetBody::minimumSizeHint() const {
    const QWidget* content = widget();
    if (!content) {
        return QScrollArea::minimumSizeHint();
    }
    // Wide enough for the content beside a scroll bar, so shortening the
    // sheet never squeezes the content sideways.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = std::max(content->minimumSizeHint().width(), content->minimumWidth()) + scrollBar;
    return {width, std::min(minimumBodyHeight, sizeHint().height())};
}

} // namespace vellicor
