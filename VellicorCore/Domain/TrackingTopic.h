#pragma once

#include <optional>
#include <string>

namespace vellicor {

// One research question tracked by the cloud service's agent; identified by `id`.
// Holds what the local bindings read: the topic and the workflow it feeds.
struct TrackingTopic {
    std::string id;
    std::optional<std::string> workflowId; // the local workflow the topic is bound to

    bool operator==(const TrackingTopic&) const = default;
};

} // namespace vellicor
