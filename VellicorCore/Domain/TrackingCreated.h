#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The reply of creating a topic (the new topic's id) and of starting or
// resuming a run.
struct TrackingCreated {
    std::string id;

    bool operator==(const TrackingCreated&) const = default;
};

// "id" is required.
void from_json(const Json& json, TrackingCreated& reply);

} // namespace vellicor
