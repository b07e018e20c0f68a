#pragma once

#include "Shell/WorkspaceChoice.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;

namespace vellicor {

// A segmented picker: its options side by side in one rounded track, the
// selected one raised on the surface colour. A disabled option cannot be
// chosen; a selection that is none of the options raises no segment.
// Clicking a segment selects it and emits `activated`; `setSelection` never
// emits. Segment buttons are named "segment:<value>". GUI thread only.
class WorkspaceSegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceSegmentedControl(QWidget* parent = nullptr);

    void setOptions(const QList<WorkspaceChoice>& options);
    const QList<WorkspaceChoice>& options() const { return m_options; }
    void setSelection(const QString& value);
    const QString& selection() const { return m_selection; }
    QAbstractButton* segmentButton(const QString& value) const;

signals:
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
