#pragma once

#include "Shell/WorkspaceChoiceRow.h"

namespace vellicor {

// A segmented picker: its options side by side in one rounded track, the
// selected one raised on the surface colour; a disabled option cannot be
// chosen. Selection and signals as `WorkspaceChoiceRow`; segment buttons
// are named "segment:<value>". GUI thread only.
class WorkspaceSegmentedControl : public WorkspaceChoiceRow {
    Q_OBJECT

public:
    explicit WorkspaceSegmentedControl(QWidget* parent = nullptr);

protected:
    QAbstractButton* createButton(const WorkspaceChoice& option) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vellicor
