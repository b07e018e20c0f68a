#pragma once

#include <optional>
#include <string>

namespace vellicor {

// Whose banner a message goes to: one workflow's, or the global pair used
// while no workflow is selected. An operation takes its owner when it
// starts, so its outcome lands on the workflow it worked for even when
// another one is selected by the time it ends.
struct BannerOwner {
    // Nothing: the global messages.
    std::optional<std::string> workflowID;

    bool operator==(const BannerOwner&) const = default;
};

} // namespace vellicor
