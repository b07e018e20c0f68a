#pragma once

namespace vellicor {

// The sizes a control comes in, as the pages name them.
enum class WorkspaceControlSize { mini, small, regular, large };

} // namespace vellicor
