#pragma once

#include <QString>

namespace vellicor {

// One option of a tab strip or a segmented control: the value it stands
// for (the raw value of the page's enumeration), its label, and whether it
// can be chosen.
struct WorkspaceChoice {
    QString value;
    QString title;
    bool enabled = true;

    bool operator==(const WorkspaceChoice&) const = default;
};

} // namespace vellicor
