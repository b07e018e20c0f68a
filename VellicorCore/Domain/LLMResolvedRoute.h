#pragma once

#include "Domain/LLMProfile.h"

#include <string>

namespace vellicor {

// One model route of a digest run's chain with its credential text, resolved
// by the run engine: an API key, a ChatGPT account reference or hand-entered
// token, or the text form of a cloud authorisation context. The credential
// is a secret: never logged, shown or stored.
struct LLMResolvedRoute {
    LLMProfile profile;
    std::string apiKey;

    bool operator==(const LLMResolvedRoute&) const = default;
};

} // namespace vellicor
