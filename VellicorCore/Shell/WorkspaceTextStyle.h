#pragma once

namespace vellicor {

// The text styles the pages name, smallest first. Their sizes and weights
// are defined once, by `WorkspaceTheme::font`.
enum class WorkspaceTextStyle {
    caption,
    footnote,
    subheadline,
    callout,
    body,
    headline,
    title3,
    title2,
    title
};

} // namespace vellicor
