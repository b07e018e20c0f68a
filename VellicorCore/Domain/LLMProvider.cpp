/*
 * Wraps a provider id and answers questions about it: name, address, credential, models. Most
 * answers combine fixed rules for certain ids with the entry that definition() finds in the model
 * library. Which of the two is asked first differs from method to method, so check the order
 * before moving a branch.
 */
#include "Domain/LLMProvider.h"

#include "Domain/ModelLibraryRegistry.h"
#include "Platform/Json.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vellicor {

namespace {

// Providers whose API key kind is "<id>_api_key"; every other library
// provider uses "llm_provider.<id>". Kinds are stored, so this list never
// follows the library.
constexpr std::array<std::string_view, 12> providersWithOwnKeyKind = {
    "deepseek", "openai", "anthropic",  "gemini",      "kimi",    "qwen",
    "groq",     "xiaomi", "openrouter", "siliconflow", "minimax", "ollama"};

} // namespace

// Refuses only the empty text; an id that the library does not list is accepted.
std::optional<LLMProvider> LLMProvider::fromRawValue(std::string rawValue) {
    if (rawValue.empty()) {
        return std::nullopt;
    }
    return LLMProvider{std::move(rawValue)};
}

std::optional<ModelLibraryProvider> LLMProvider::definition() const {
    auto providers = ModelLibraryRegistry::providers();
    const auto it =
        std::find_if(providers.begin(), providers.end(),
                     [&](const ModelLibraryProvider& provider) { return provider.id == rawValue; });
    if (it == providers.end()) {
        return std::nullopt;
    }
    // The entry belongs to the local list, so it can be moved out without copying its models.
    return std::move(*it);
}

std::string LLMProvider::displayName() const {
    if (rawValue == "mosswick_cloud") {
        return "Mosswick 云端自动模型";
    }
    if (rawValue == "chatgpt_subscription") {
        return "ChatGPT 订阅账户";
    }
    if (auto library = definition()) {
        return std::move(library->displayName);
    }
    // Reached only when the library has no such entry; a listed openai or anthropic shows its
    // library name instead.
    if (rawValue == "openai") {
        return "OpenAI（旧配置）";
    }
    if (rawValue == "anthropic") {
        return "Claude（旧配置）";
    }
    return rawValue;
}

std::string LLMProvider::defaultBaseURL() const {
    // The fixed addresses win over a library entry of the same id.
    if (rawValue == "mosswick_cloud") {
        return mosswickCloudPlaceholderBaseURL;
    }
    if (rawValue == "chatgpt_subscription" || rawValue == "openai") {
        return openAIBaseURL;
    }
    if (rawValue == "anthropic") {
        return anthropicBaseURL;
    }
    if (auto library = definition()) {
        return std::move(library->baseURL);
    }
    return "";
}

// Here the library wins over the fixed ids. An unlisted id counts as needing a credential unless
// it is one of the two named below.
bool LLMProvider::requiresCredential() const {
    if (const auto library = definition()) {
        return library->requiresCredential;
    }
    return rawValue != "mosswick_cloud" && rawValue != "ollama";
}

SharedCredentialKind LLMProvider::credentialKind() const {
    if (rawValue == "mosswick_cloud") {
        return SharedCredentialKind::mosswickCloud();
    }
    if (rawValue == "chatgpt_subscription") {
        return SharedCredentialKind::chatGPTSubscriptionToken();
    }
    // With this list kimi gives kimi_api_key, while an unlisted id x gives llm_provider.x. Moving
    // an id in or out changes the kind under which its key is looked up.
    if (std::find(providersWithOwnKeyKind.begin(), providersWithOwnKeyKind.end(), rawValue) !=
        providersWithOwnKeyKind.end()) {
        return {rawValue + "_api_key"};
    }
    return {"llm_provider." + rawValue};
}

std::vector<ProviderModelOption> LLMProvider::catalog() const {
    // Tested before the library, so this provider offers exactly this one model even if an entry
    // with its id exists.
    if (rawValue == "mosswick_cloud") {
        return {ProviderModelOption{"mosswick-cloud-auto", "自动选择", std::nullopt, std::nullopt}};
    }
    if (auto library = definition()) {
        return std::move(library->models);
    }
    return {};
}

std::vector<LLMProvider> LLMProvider::allCases() {
    std::vector<LLMProvider> cases;
    for (auto& provider : ModelLibraryRegistry::providers()) {
        if (!provider.id.empty()) {
            cases.push_back(LLMProvider{std::move(provider.id)});
        }
    }
    // Added after the library's providers, so the result is never empty, even with an empty
    // library.
    cases.push_back(mosswickCloud());
    return cases;
}

void to_json(Json& json, const LLMProvider& value) {
    json = value.rawValue;
}

void from_json(const Json& json, LLMProvider& value) {
    // Takes the text as it is, without consulting the library, so a stored id still loads after
    // its entry is gone.
    value.rawValue = jsonValue<std::string>(json);
}

} // namespace vellicor
