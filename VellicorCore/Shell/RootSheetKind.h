#pragma once

namespace vellicor {

// The sheets of the main window whose content belongs to the pages (the
// workflow sheets are the frame's own).
enum class RootSheetKind { scheduleEditor, notionTargetPicker, feedback };

} // namespace vellicor
