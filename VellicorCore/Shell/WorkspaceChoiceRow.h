#pragma once

#include "Shell/WorkspaceChoice.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace vellicor {

// What tab strips and segmented controls share: a row of one checkable
// button per option, of which the one whose value is the selection is
// checked (none when the selection is no option's value). A click selects
// its option and emits `activated`; `setSelection` and `setOptions` never
// emit. Buttons are named "<prefix><value>". GUI thread only.
class WorkspaceChoiceRow : public QWidget {
    Q_OBJECT

public:
    void setOptions(const QList<WorkspaceChoice>& options);
    const QList<WorkspaceChoice>& options() const { return m_options; }
    void setSelection(const QString& value);
    const QString& selection() const { return m_selection; }
    // The button of the option with this value; null when there is none.
    QAbstractButton* choiceButton(const QString& value) const;

signals:
    // The user chose the option with this value.
    void activated(const QString& value);

protected:
    // `buttonStretch` is each button's share of spare width (0: natural width).
    WorkspaceChoiceRow(QString buttonNamePrefix, int buttonStretch, QWidget* parent);

    // A new, unchecked button showing the option (enabling is done here).
    virtual QAbstractButton* createButton(const WorkspaceChoice& option) = 0;

    QHBoxLayout* row() const { return m_row; }
    const QList<QAbstractButton*>& buttons() const { return m_buttons; }

private:
    void rebuild();
    void refreshSelection();

    QString m_buttonNamePrefix;
    int m_buttonStretch;
    QList<WorkspaceChoice> m_options;
    QString m_selection;
    QHBoxLayout* m_row;
    QList<QAbstractButton*> m_buttons;
};

} // namespace vellicor
