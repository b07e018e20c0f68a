#pragma once

#include "Shell/WorkspaceChipStyle.h"

#include <QAbstractButton>

class QToolButton;

namespace vellicor {

class WorkspaceLabel;

// A chip: one line of text on a rounded shape (see `WorkspaceChipStyle`).
// Checkable chips are toggles (weekdays): a click flips them and the style
// shows on or off; a chip may also carry a small remove button (topics),
// named "remove", whose click emits `removeRequested`. Chips sit in a
// `FlowLayout` or a row. GUI thread only.
class WorkspaceChip : public QAbstractButton {
    Q_OBJECT

public:
    explicit WorkspaceChip(const QString& text, const WorkspaceChipStyle& style = {},
                           QWidget* parent = nullptr);

    void setChipText(const QString& text);
    void setChipStyle(const WorkspaceChipStyle& style);
    // Adds the remove button: the symbol in `tint`, with `accessibleName`
    // as its tooltip and the name read to assistive technology.
    void setRemovable(const QString& symbol, const WorkspaceColor& tint, const QString& accessibleName);
    QToolButton* removeButton() const { return m_remove; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    WorkspaceChipStyle m_style;
    WorkspaceLabel* m_label;
    QToolButton* m_remove = nullptr;
};

} // namespace vellicor
