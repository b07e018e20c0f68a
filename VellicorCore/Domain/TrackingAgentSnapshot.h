#pragma once

#include "Domain/TrackingTopic.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// The tracked topics of one cloud account, as the service lists them (reply
// of GET "agent"). Topic lists compare element by element, order included.
struct TrackingAgentSnapshot {
    std::string accountId;
    std::vector<TrackingTopic> topics;

    bool operator==(const TrackingAgentSnapshot&) const = default;
};

// Reads the field names as keys; both required. One topic that fails to
// decode fails the whole snapshot.
void from_json(const Json& json, TrackingAgentSnapshot& snapshot);

} // namespace vellicor
