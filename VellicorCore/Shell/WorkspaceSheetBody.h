#pragma once

#include <QScrollArea>

namespace vellicor {

// The part of a sheet that scrolls when the screen is too short for it:
// everything but the title and the buttons, which the sheet keeps outside so
// they stay in view. It asks for its content's full height (a sheet that
// fits opens without a scroll bar) and needs only a few lines of it, so the
// sheet can be made as short as the screen (see WorkspaceApplicationRules);
// when the content changes, the sheet around it is told to measure again.
// Scrolls vertically only; drawn on the sheet's ground. GUI thread only.
class WorkspaceSheetBody final : public QScrollArea {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit WorkspaceSheetBody(QWidget* content, QWidget* parent = nullptr);

    // The height it shrinks to at least, when the content is taller.
    static constexpr int minimumBodyHeight = 120;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace vellicor
