#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// Per-model request adjustments listed by the model library. Every field is
// optional; an absent field changes nothing in a request.
struct ModelRequestParameters {
    std::optional<std::string> thinkingMode;
    std::optional<bool> enableThinking;
    std::optional<std::string> reasoningEffort;
    std::optional<bool> disableReasoning;
    std::optional<double> fixedTemperature;
    std::optional<bool> omitTemperature;

    bool operator==(const ModelRequestParameters&) const = default;

    // Rewrites the keys of an OpenAI-compatible request body (a JSON object)
    // in place. The temperature is removed last, so `omitTemperature` wins
    // over `fixedTemperature`. Never fails.
    void apply(Json& body) const;
};

void to_json(Json& json, const ModelRequestParameters& value);
void from_json(const Json& json, ModelRequestParameters& value);

} // namespace vellicor
