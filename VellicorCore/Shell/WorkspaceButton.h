#pragma once

#include "Shell/WorkspaceButtonKind.h"
#include "Shell/WorkspaceControlSize.h"

#include <QPushButton>

namespace vellicor {

// A push button in one of the workspace's looks (see
// `WorkspaceButtonKind`), optionally with a symbol before its text, in the
// regular, small or large control size. Disabled buttons are drawn faint.
// GUI thread only.
class WorkspaceButton : public QPushButton {
    Q_OBJECT

public:
    explicit WorkspaceButton(const QString& text, WorkspaceButtonKind kind = WorkspaceButtonKind::standard,
                             QWidget* parent = nullptr);

    void setKind(WorkspaceButtonKind kind);
    WorkspaceButtonKind kind() const { return m_kind; }
    void setControlSize(WorkspaceControlSize size);
    // A symbol of `WorkspaceIcons` drawn before the text; empty for none.
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int horizontalPadding() const;
    int verticalPadding() const;
    int symbolSide() const;

    WorkspaceButtonKind m_kind;
    WorkspaceControlSize m_size = WorkspaceControlSize::regular;
    QString m_symbol;
    bool m_hovered = false;
};

} // namespace vellicor
