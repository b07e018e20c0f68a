#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <string>

namespace vellicor {

// A tracked topic's editable configuration (reply of GET "topics/<id>"); it
// fills the topic editor.
struct TrackingTopicConfiguration {
    std::string name;
    std::string question;
    std::string include;
    std::string exclude;
    std::int64_t intervalHours = 0;

    bool operator==(const TrackingTopicConfiguration&) const = default;
};

// Reads the field names as keys; all five required.
void from_json(const Json& json, TrackingTopicConfiguration& configuration);

} // namespace vellicor
