#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>

namespace vellicor {

// Token counts of a cloud model gateway reply, each as the gateway sent it.
struct CloudLLMUsage {
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::optional<std::int64_t> totalTokens;

    bool operator==(const CloudLLMUsage&) const = default;
};

// Keys "prompt_tokens", "completion_tokens", "total_tokens", each optional
// (absent or null gives none, a count that is no integer fails the record).
void to_json(Json& json, const CloudLLMUsage& value);
void from_json(const Json& json, CloudLLMUsage& value);

} // namespace vellicor
