#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// One model of the account's cloud model pool.
struct SharedCloudModel {
    std::string id;
    std::string name;
    std::string provider;
    std::string model;
    std::vector<std::string> capabilities;
    std::vector<std::string> purposes;
    bool available = false;
    std::optional<std::string> unavailableReason;

    bool operator==(const SharedCloudModel&) const = default;
};

// Reads the field names as keys (the pool reply is converted from snake
// case first); all required but `unavailableReason`.
void from_json(const Json& json, SharedCloudModel& model);

} // namespace vellicor
