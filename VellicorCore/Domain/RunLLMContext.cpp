/*
 * Labels the model of a run and converts its context to and from JSON.
 */
#include "Domain/RunLLMContext.h"

#include "Domain/LLMProvider.h"
#include "Platform/Json.h"
#include "Platform/UnicodeText.h"

namespace vellicor {

std::string RunLLMContext::summaryText() const {
    // An empty provider skips the display name lookup and counts as blank below.
    const std::string providerText = provider.empty() ? provider : LLMProvider{provider}.displayName();
    const auto providerLabel = trimmedOrNil(providerText);
    const auto modelLabel = trimmedOrNil(model);
    // With provider name A and model m the label is "A · m"; with a blank model it is "A".
    if (providerLabel && modelLabel) {
        return *providerLabel + " · " + *modelLabel;
    }
    if (providerLabel) {
        return *providerLabel;
    }
    if (modelLabel) {
        return *modelLabel;
    }
    return "未记录";
}

void to_json(Json& json, const RunLLMContext& context) {
    json = Json::object();
    json["provider"] = context.provider;
    json["model"] = context.model;
    jsonSetOptional(json, "baseURL", context.baseURL);
}

void from_json(const Json& json, RunLLMContext& context) {
    RunLLMContext result;
    result.provider = jsonRequired<std::string>(json, "provider");
    result.model = jsonRequired<std::string>(json, "model");
    result.baseURL = jsonOptional<std::string>(json, "baseURL");
    // Replaces context only after each read has succeeded.
    context = std::move(result);
}

} // namespace vellicor
