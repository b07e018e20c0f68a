#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The model a digest run used: its first model route.
struct RunLLMContext {
    std::string provider; // provider id; may be empty
    std::string model;    // may be empty
    std::optional<std::string> baseURL;

    bool operator==(const RunLLMContext&) const = default;

    // One-line label for the run history: "<provider display name> · <model>",
    // either part alone when the other is blank, "未记录" when both are.
    // Reads the current model library for the display name.
    std::string summaryText() const;
};

// Keys "provider", "model" and "baseURL" (left out when absent).
void to_json(Json& json, const RunLLMContext& context);
void from_json(const Json& json, RunLLMContext& context);

} // namespace vellicor
