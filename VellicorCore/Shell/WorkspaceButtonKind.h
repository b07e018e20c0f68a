#pragma once

namespace vellicor {

// The button looks the pages name: the default bordered button, the
// prominent (accent-filled) one, a plain one without bezel, and a link.
enum class WorkspaceButtonKind { standard, prominent, plain, link };

} // namespace vellicor
