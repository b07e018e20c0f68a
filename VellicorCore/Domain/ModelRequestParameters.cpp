/*
 * Applies a model's optional request adjustments to an outgoing body and converts them to and from
 * JSON. Absent fields stay absent through a round trip, which `apply` relies on to tell "not set"
 * from false.
 */
#include "Domain/ModelRequestParameters.h"
#include "Platform/Json.h"

namespace vellicor {

void ModelRequestParameters::apply(Json& body) const {
    // Keys can only be set on an object; any other body is left as it is.
    if (!body.is_object()) {
        return;
    }
    if (thinkingMode) {
        // Replaces the whole "thinking" value, including keys already in it.
        body["thinking"] = Json{{"type", *thinkingMode}};
    }
    // Tests presence, not the value: a stored false is still sent as false.
    if (enableThinking) {
        body["enable_thinking"] = *enableThinking;
    }
    if (reasoningEffort) {
        body["reasoning_effort"] = *reasoningEffort;
    }
    // Here false acts like absent, and "reasoning" is not touched.
    if (disableReasoning.value_or(false)) {
        body["reasoning"] = Json{{"enabled", false}};
    }
    if (fixedTemperature) {
        body["temperature"] = *fixedTemperature;
    }
    // Also removes a temperature the caller had put in the body.
    if (omitTemperature.value_or(false)) {
        body.erase("temperature");
    }
}

void to_json(Json& json, const ModelRequestParameters& value) {
    json = Json::object();
    jsonSetOptional(json, "thinkingMode", value.thinkingMode);
    jsonSetOptional(json, "enableThinking", value.enableThinking);
    jsonSetOptional(json, "reasoningEffort", value.reasoningEffort);
    jsonSetOptional(json, "disableReasoning", value.disableReasoning);
    jsonSetOptional(json, "fixedTemperature", value.fixedTemperature);
    jsonSetOptional(json, "omitTemperature", value.omitTemperature);
}

void from_json(const Json& json, ModelRequestParameters& value) {
    value.thinkingMode = jsonOptional<std::string>(json, "thinkingMode");
    value.enableThinking = jsonOptional<bool>(json, "enableThinking");
    value.reasoningEffort = jsonOptional<std::string>(json, "reasoningEffort");
    value.disableReasoning = jsonOptional<bool>(json, "disableReasoning");
    value.fixedTemperature = jsonOptional<double>(json, "fixedTemperature");
    value.omitTemperature = jsonOptional<bool>(json, "omitTemperature");
}

} // namespace vellicor
