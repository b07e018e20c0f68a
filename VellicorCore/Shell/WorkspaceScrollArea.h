#pragma once

#include <QScrollArea>

namespace vellicor {

// The scrolling part of a page: it scrolls vertically only, draws no frame or
// ground of its own (the page's background shows through), resizes its
// content to its width, and keeps the content `scrollBarGap` px clear of the
// vertical scroll bar while the bar is shown, so cards and rows never run
// into it. The content is given with `setWidget`, which takes ownership.
// GUI thread only.
class WorkspaceScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit WorkspaceScrollArea(Qt::ScrollBarPolicy verticalPolicy = Qt::ScrollBarAsNeeded,
                                 QWidget* parent = nullptr);

    static constexpr int scrollBarGap = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepScrollBarGap();

    QWidget* m_verticalBarHolder;
};

} // namespace vellicor
