#pragma once

#include "Domain/ModelLibraryProvider.h"
#include "Domain/ProviderModelOption.h"
#include "Domain/SharedCredentialKind.h"
#include "Platform/JsonFwd.h"

#include <compare>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The service behind a model route, held as its provider id. Almost all of
// its metadata comes from the current model library (ModelLibraryRegistry),
// read afresh by every member, so the answers follow library replacements.
// Built-in rules cover the cloud route, the ChatGPT subscription route, the
// legacy ids "openai" and "anthropic" and the local "ollama". Any thread.
struct LLMProvider {
    std::string rawValue;

    // Nothing for the empty text; any other text makes a provider (no
    // trimming, no check against the library).
    static std::optional<LLMProvider> fromRawValue(std::string rawValue);

    static LLMProvider mosswickCloud() { return {"mosswick_cloud"}; }
    static LLMProvider chatGPTSubscription() { return {"chatgpt_subscription"}; }
    static LLMProvider openAI() { return {"openai"}; }
    static LLMProvider anthropic() { return {"anthropic"}; }
    static LLMProvider ollama() { return {"ollama"}; }

    // Fixed addresses of the routes served outside the library. The cloud
    // route's address is a placeholder that serves nothing: cloud profiles
    // carry the companion cloud service's address in their own base URL.
    static constexpr const char* openAIBaseURL = "https://api.openai.com/v1";
    static constexpr const char* anthropicBaseURL = "https://api.anthropic.com";
    static constexpr const char* mosswickCloudPlaceholderBaseURL = "https://cloud.mosswick.invalid";

    const std::string& id() const { return rawValue; }

    // The library's first provider whose id equals this one exactly.
    std::optional<ModelLibraryProvider> definition() const;
    std::string displayName() const;
    std::string defaultBaseURL() const;
    bool requiresCredential() const;
    // Never consults the library; never empty.
    SharedCredentialKind credentialKind() const;
    std::vector<ProviderModelOption> catalog() const;

    // The library's provider ids in library order (empty ids skipped, nothing
    // de-duplicated), followed by "mosswick_cloud".
    static std::vector<LLMProvider> allCases();

    auto operator<=>(const LLMProvider&) const = default;
};

void to_json(Json& json, const LLMProvider& value);
// Accepts any string, the empty one included.
void from_json(const Json& json, LLMProvider& value);

} // namespace vellicor
