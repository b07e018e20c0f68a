#pragma once

#include "Domain/LLMProvider.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// Everything the outcome of a model connection test depends on: the tested
// profile's route and limits, the revision of its provider's stored
// credential and, for the ChatGPT subscription route, the active account. A
// recorded test applies to a profile only while its signature is equal.
struct ModelConnectionSignature {
    LLMProvider provider;
    std::string model;
    std::optional<std::string> baseURL;
    double temperature = 0;
    std::int64_t maxTokens = 0;
    std::int64_t credentialRevision = 0;
    std::optional<std::string> accountID;

    bool operator==(const ModelConnectionSignature&) const = default;
};

} // namespace vellicor
