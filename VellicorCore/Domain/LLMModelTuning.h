#pragma once

#include "Domain/LLMProvider.h"
#include "Domain/ModelTemperatureGuidance.h"

#include <string_view>

namespace vellicor {

// The temperature rule of the profile editors and the request builders.
namespace LLMModelTuning {

// A fixed temperature from the provider's library entry for exactly `model`
// wins; otherwise any model whose trimmed, lower-cased id contains
// "kimi-k2.5" is fixed at 1.0; otherwise 0.2 is recommended. Reads the
// current model library; any thread; never fails.
ModelTemperatureGuidance guidance(const LLMProvider& provider, std::string_view model);

} // namespace LLMModelTuning

} // namespace vellicor
