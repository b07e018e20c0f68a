/*
 * Converts one library provider between its struct and a JSON object, using the same keys both
 * ways. The nested models go through their own conversion, and no rule on ids, addresses or
 * headers is applied here.
 */
#include "Domain/ModelLibraryProvider.h"
#include "Platform/Json.h"

namespace vellicor {

void to_json(Json& json, const ModelLibraryProvider& value) {
    // Starting from a new object drops whatever `json` held before.
    json = Json::object();
    json["id"] = value.id;
    json["displayName"] = value.displayName;
    json["baseURL"] = value.baseURL;
    json["wireProtocol"] = value.wireProtocol;
    json["requiresCredential"] = value.requiresCredential;
    json["authHeader"] = value.authHeader;
    json["authPrefix"] = value.authPrefix;
    json["maxTokensField"] = value.maxTokensField;
    json["models"] = toJSON(value.models);
    jsonSetOptional(json, "sources", value.sources);
}

void from_json(const Json& json, ModelLibraryProvider& value) {
    // Fields are written straight into `value`, so an exception at a later key leaves it partly
    // filled.
    value.id = jsonRequired<std::string>(json, "id");
    value.displayName = jsonRequired<std::string>(json, "displayName");
    value.baseURL = jsonRequired<std::string>(json, "baseURL");
    value.wireProtocol = jsonRequired<std::string>(json, "wireProtocol");
    // The key is required, so the struct's default of true never stands in for it.
    value.requiresCredential = jsonRequired<bool>(json, "requiresCredential");
    value.authHeader = jsonRequired<std::string>(json, "authHeader");
    value.authPrefix = jsonRequired<std::string>(json, "authPrefix");
    value.maxTokensField = jsonRequired<std::string>(json, "maxTokensField");
    value.models = jsonRequired<std::vector<ProviderModelOption>>(json, "models");
    value.sources = jsonOptional<std::vector<std::string>>(json, "sources");
}

} // namespace vellicor
