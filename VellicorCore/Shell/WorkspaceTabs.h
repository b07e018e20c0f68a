#pragma once

#include "Shell/WorkspaceChoiceRow.h"

namespace vellicor {

// A strip of text tabs over a 1-pixel baseline: one plain button per
// option, 26 px apart, its label 14 px (semibold and in the accent colour
// when selected, regular and secondary otherwise), 11 px above and below,
// with a 2-pixel accent underline under the selected label. Selection and
// signals as `WorkspaceChoiceRow`; tab buttons are named "tab:<value>".
// GUI thread only.
class WorkspaceTabs : public WorkspaceChoiceRow {
    Q_OBJECT

public:
    explicit WorkspaceTabs(QWidget* parent = nullptr);

protected:
    QAbstractButton* createButton(const WorkspaceChoice& option) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vellicor
