/*
 * Decodes the pool reply into a local first, so a missing key throws and leaves the caller's
 * snapshot as it was.
 */
#include "Cloud/CloudPoolSnapshot.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, CloudPoolSnapshot& snapshot) {
    CloudPoolSnapshot result;
    result.models = jsonRequired<std::vector<SharedCloudModel>>(json, "models");
    result.quota = jsonRequired<SharedCloudQuota>(json, "quota");
    result.balanceNote = jsonRequired<std::string>(json, "balanceNote");
    snapshot = std::move(result);
}

} // namespace vellicor
