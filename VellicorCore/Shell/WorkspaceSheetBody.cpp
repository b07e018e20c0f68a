#include "Shell/WorkspaceSheetBody.h"

#include <algorithm>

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
        hint.setHeight(content->heightForWidth(hint.width()));
    }
    return hint;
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
