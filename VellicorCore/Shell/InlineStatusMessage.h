#pragma once

#include "Shell/WorkspaceColor.h"

#include <QString>

namespace vellicor {

// A status line shown inside a page instead of the global banner area: its
// text, fill and outline colours, and whether it reports an error.
struct InlineStatusMessage {
    QString text;
    WorkspaceColor color;
    WorkspaceColor stroke;
    bool isError = false;

    bool operator==(const InlineStatusMessage&) const = default;
};

} // namespace vellicor
