/*
 * Converts one model route to and from a JSON object, leaving the provider's own form to the
 * converters of LLMProvider. Both functions must keep the same keys.
 */
#include "Domain/LLMProfile.h"

#include "Domain/JSONDate.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const LLMProfile& value) {
    json = Json::object();
    json["id"] = value.id;
    json["workflowID"] = value.workflowID;
    json["priority"] = value.priority;
    json["purpose"] = toJSON(value.purpose);
    // The provider becomes a bare id string, not an object, because its to_json writes only the
    // raw value.
    json["provider"] = toJSON(value.provider);
    json["model"] = value.model;
    jsonSetOptional(json, "baseURL", value.baseURL);
    // Written even when blank, since from_json requires the key.
    json["apiKeyRef"] = value.apiKeyRef;
    json["temperature"] = value.temperature;
    json["maxTokens"] = value.maxTokens;
    json["enabled"] = value.enabled;
    json["createdAt"] = jsonDate(value.createdAt);
    json["updatedAt"] = jsonDate(value.updatedAt);
}

// Fields are set directly in the target, so a failing read leaves those before it already changed.
// Pass a temporary if the old profile must survive.
void from_json(const Json& json, LLMProfile& value) {
    value.id = jsonRequired<std::string>(json, "id");
    value.workflowID = jsonRequired<std::string>(json, "workflowID");
    value.priority = jsonRequired<std::int64_t>(json, "priority");
    value.purpose = jsonRequired<LLMProfilePurpose>(json, "purpose");
    value.provider = jsonRequired<LLMProvider>(json, "provider");
    value.model = jsonRequired<std::string>(json, "model");
    value.baseURL = jsonOptional<std::string>(json, "baseURL");
    value.apiKeyRef = jsonRequired<std::string>(json, "apiKeyRef");
    value.temperature = jsonRequired<double>(json, "temperature");
    value.maxTokens = jsonRequired<std::int64_t>(json, "maxTokens");
    value.enabled = jsonRequired<bool>(json, "enabled");
    value.createdAt = jsonRequiredDate(json, "createdAt");
    value.updatedAt = jsonRequiredDate(json, "updatedAt");
}

} // namespace vellicor
