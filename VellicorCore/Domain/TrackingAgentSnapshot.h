#pragma once

#include "Domain/TrackingTopic.h"

#include <string>
#include <vector>

namespace vellicor {

// The tracked topics of one cloud account, as the service lists them.
struct TrackingAgentSnapshot {
    std::string accountId;
    std::vector<TrackingTopic> topics;

    bool operator==(const TrackingAgentSnapshot&) const = default;
};

} // namespace vellicor
