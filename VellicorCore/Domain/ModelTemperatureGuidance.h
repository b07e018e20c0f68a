#pragma once

#include <optional>
#include <string>

namespace vellicor {

// Which temperature a model should (or must) use, with the explanation shown
// to the user. Computed on demand by LLMModelTuning; never stored.
struct ModelTemperatureGuidance {
    double recommendedValue = 0.2;
    // Present when the model accepts only this temperature.
    std::optional<double> fixedValue;
    std::string summary;

    bool operator==(const ModelTemperatureGuidance&) const = default;
};

} // namespace vellicor
