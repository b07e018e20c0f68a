#pragma once

#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceTheme.h"

#include <QFont>

namespace vellicor {

// How a `WorkspaceChip` is drawn. The defaults are the selectable capsule
// of the weekday chips: control background and a faint outline when off,
// the accent at 16 % with an accent outline at 34 % when on.
struct WorkspaceChipStyle {
    WorkspaceColor fill = WorkspaceTheme::controlBackground();
    WorkspaceColor checkedFill = WorkspaceTheme::accent().withOpacity(0.16);
    WorkspaceColor stroke = WorkspaceTheme::primary().withOpacity(0.1);
    WorkspaceColor checkedStroke = WorkspaceTheme::accent().withOpacity(0.34);
    WorkspaceColor ink = WorkspaceTheme::primary();
    // `WorkspaceRoundedBox::capsule` for a capsule.
    double cornerRadius = WorkspaceRoundedBox::capsule;
    int horizontalPadding = 10;
    int verticalPadding = 6;
    QFont font = WorkspaceTheme::font(WorkspaceTextStyle::callout);

    bool operator==(const WorkspaceChipStyle&) const = default;
};

} // namespace vellicor
