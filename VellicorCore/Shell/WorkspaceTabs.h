#pragma once

#include "Shell/WorkspaceChoice.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace vellicor {

// A strip of text tabs over a 1-pixel baseline: one plain button per
// option, 26 px apart, its label 14 px (semibold and in the accent colour
// when selected, regular and secondary otherwise), 11 px above and below,
// with a 2-pixel accent underline under the selected label. A selection
// that is none of the options highlights no tab. Clicking a tab selects it
// and emits `activated`; `setSelection` never emits. Tab buttons are named
// "tab:<value>". GUI thread only.
class WorkspaceTabs : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceTabs(QWidget* parent = nullptr);

    void setOptions(const QList<WorkspaceChoice>& options);
    const QList<WorkspaceChoice>& options() const { return m_options; }
    void setSelection(const QString& value);
    const QString& selection() const { return m_selection; }
    QAbstractButton* tabButton(const QString& value) const;

signals:
    // The user chose the option with this value.
    void activated(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refreshSelection();

    QList<WorkspaceChoice> m_options;
    QString m_selection;
    QHBoxLayout* m_row;
    QList<QAbstractButton*> m_buttons;
};

} // namespace vellicor
