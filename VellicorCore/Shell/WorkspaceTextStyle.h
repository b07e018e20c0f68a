#pragma once

namespace vellicor {

// The text styles the pages name, smallest first. Their sizes and weights
// are defined once, by `WorkspaceTheme::font`.
enum class WorkspaceTextStyle {
    // The smallest, for addresses and fine print in Latin letters.
    caption2,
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
