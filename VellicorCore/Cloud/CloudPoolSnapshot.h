#pragma once

#include "Cloud/SharedCloudModel.h"
#include "Cloud/SharedCloudQuota.h"
#include "Platform/JsonFwd.h"

#include <string>
#include <vector>

namespace vellicor {

// The signed-in account's cloud model pool: its models, its quota and the
// service's balance note (reply of GET "v1/llm/pool"). Decoded only.
struct CloudPoolSnapshot {
    std::vector<SharedCloudModel> models;
    SharedCloudQuota quota;
    std::string balanceNote;

    bool operator==(const CloudPoolSnapshot&) const = default;
};

// Reads the field names as keys; all three required.
void from_json(const Json& json, CloudPoolSnapshot& snapshot);

} // namespace vellicor
