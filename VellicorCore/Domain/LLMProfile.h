#pragma once

#include "Domain/LLMProvider.h"
#include "Platform/Clock.h"
#include "Platform/EnumText.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellicor {

// Which analysis a model route serves.
enum class LLMProfilePurpose { abstractAnalysis, fullTextAnalysis };

template <>
struct EnumTextTable<LLMProfilePurpose> {
    static constexpr std::pair<LLMProfilePurpose, std::string_view> entries[] = {
        {LLMProfilePurpose::abstractAnalysis, "abstract_analysis"},
        {LLMProfilePurpose::fullTextAnalysis, "full_text_analysis"},
    };
};

// One model route of a workflow's chain (a row of llm_profiles). An absent or
// blank `baseURL` means the provider's default address; a blank `apiKeyRef`
// is filled with "shared." + the provider's credential kind on saving.
struct LLMProfile {
    std::string id;
    std::string workflowID;
    std::int64_t priority = 0;
    LLMProfilePurpose purpose = LLMProfilePurpose::abstractAnalysis;
    LLMProvider provider;
    std::string model;
    std::optional<std::string> baseURL;
    std::string apiKeyRef;
    double temperature = 0.2;
    std::int64_t maxTokens = 0;
    bool enabled = true;
    Date createdAt{};
    Date updatedAt{};

    bool operator==(const LLMProfile&) const = default;
};

// Keys are the field names; every key is required except "baseURL", which is
// left out when absent.
void to_json(Json& json, const LLMProfile& value);
void from_json(const Json& json, LLMProfile& value);

} // namespace vellicor
