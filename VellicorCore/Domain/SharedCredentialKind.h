#pragma once

#include "Platform/JsonFwd.h"

#include <compare>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

// The name of one global secret: a provider's API key ("deepseek_api_key",
// "llm_provider.<id>"), "mosswick_cloud", "chatgpt_subscription_token",
// "notion_token" or "zotero_api_key". Compared, ordered and identified by
// its text; the JSON form is the bare string.
struct SharedCredentialKind {
    std::string rawValue;

    // Nothing for the empty text; any other text makes a kind.
    static std::optional<SharedCredentialKind> fromRawValue(std::string rawValue);

    const std::string& id() const { return rawValue; }

    static SharedCredentialKind mosswickCloud() { return {"mosswick_cloud"}; }
    static SharedCredentialKind openAIAPIKey() { return {"openai_api_key"}; }
    static SharedCredentialKind anthropicAPIKey() { return {"anthropic_api_key"}; }
    static SharedCredentialKind chatGPTSubscriptionToken() { return {"chatgpt_subscription_token"}; }
    static SharedCredentialKind notionToken() { return {"notion_token"}; }
    static SharedCredentialKind zoteroAPIKey() { return {"zotero_api_key"}; }

    // The kinds of every provider of the current model library and of the
    // cloud route, plus the fixed kinds, each once. The order carries no
    // meaning (callers that show or compare the list sort it).
    static std::vector<SharedCredentialKind> allCases();

    auto operator<=>(const SharedCredentialKind&) const = default;
};

void to_json(Json& json, const SharedCredentialKind& value);
// Accepts any string, the empty one included.
void from_json(const Json& json, SharedCredentialKind& value);

} // namespace vellicor
