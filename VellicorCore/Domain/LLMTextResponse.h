#pragma once

#include "Domain/LLMUsage.h"

#include <optional>
#include <string>

namespace vellicor {

// The successful reply of one model request, as every provider client
// returns it; the attempt record keeps its status, usage and excerpt.
struct LLMTextResponse {
    std::string providerName; // the provider that answered, as shown to the user
    std::string model;        // the model asked for
    std::string text;         // the answer, trimmed, never empty
    std::optional<int> httpStatus;
    std::optional<double> retryAfterSeconds; // what the provider asked to wait before the next request
    std::optional<LLMUsage> usage;
    std::string sanitizedExcerpt; // sanitizedExcerpt() of `text`

    bool operator==(const LLMTextResponse&) const = default;
};

} // namespace vellicor
