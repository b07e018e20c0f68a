#pragma once

#include "Platform/JsonFwd.h"

namespace vellicor {

// The reply of the tracking calls that only succeed or fail (bind, edit,
// schedule, archive); callers do not examine `ok`.
struct TrackingOK {
    bool ok = false;

    bool operator==(const TrackingOK&) const = default;
};

// "ok" is required.
void from_json(const Json& json, TrackingOK& reply);

} // namespace vellicor
