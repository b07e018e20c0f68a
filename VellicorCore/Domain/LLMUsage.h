#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>

namespace vellicor {

// Token counts of one model call, as the provider reported them. Its JSON
// form uses exactly these camel-case keys; absent counts are left out, so a
// usage without counts is "{}". Providers' own spellings are not read here.
struct LLMUsage {
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::optional<std::int64_t> totalTokens;

    bool operator==(const LLMUsage&) const = default;
};

void to_json(Json& json, const LLMUsage& usage);
void from_json(const Json& json, LLMUsage& usage);

} // namespace vellicor
