/*
 * Turns one model offered by a provider into a JSON object and back.
 */
#include "Domain/ProviderModelOption.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ProviderModelOption& value) {
    json = Json::object();
    json["id"] = value.id;
    json["displayName"] = value.displayName;
    jsonSetOptional(json, "capabilities", value.capabilities);
    jsonSetOptional(json, "parameters", value.parameters);
}

void from_json(const Json& json, ProviderModelOption& value) {
    value.id = jsonRequired<std::string>(json, "id");
    value.displayName = jsonRequired<std::string>(json, "displayName");
    // The optionals are assigned even when their keys are absent, so nothing value held before the
    // read stays in them.
    value.capabilities = jsonOptional<std::vector<std::string>>(json, "capabilities");
    value.parameters = jsonOptional<ModelRequestParameters>(json, "parameters");
}

} // namespace vellicor
