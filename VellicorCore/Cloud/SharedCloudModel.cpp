/*
 * Decodes one pool model from a reply whose keys are already in camel case.
 */
#include "Cloud/SharedCloudModel.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, SharedCloudModel& model) {
    // One missing required key throws, which fails the whole pool reply, since CloudPoolSnapshot
    // reads its models as a required list; model itself is left unchanged.
    SharedCloudModel result;
    result.id = jsonRequired<std::string>(json, "id");
    result.name = jsonRequired<std::string>(json, "name");
    result.provider = jsonRequired<std::string>(json, "provider");
    result.model = jsonRequired<std::string>(json, "model");
    result.capabilities = jsonRequired<std::vector<std::string>>(json, "capabilities");
    result.purposes = jsonRequired<std::vector<std::string>>(json, "purposes");
    result.available = jsonRequired<bool>(json, "available");
    result.unavailableReason = jsonOptional<std::string>(json, "unavailableReason");
    model = std::move(result);
}

} // namespace vellicor
