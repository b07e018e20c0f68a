#pragma once

namespace vellicor {

// The two appearances the workspace is drawn in.
enum class WorkspaceAppearance { light, dark };

} // namespace vellicor
