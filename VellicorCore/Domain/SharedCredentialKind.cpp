/*
 * Makes credential kinds from text and lists the known ones, merging the providers' kinds with the
 * fixed ones.
 */
#include "Domain/SharedCredentialKind.h"

#include "Domain/LLMProvider.h"
#include "Platform/Json.h"

#include <set>

namespace vellicor {

std::optional<SharedCredentialKind> SharedCredentialKind::fromRawValue(std::string rawValue) {
    if (rawValue.empty()) {
        return std::nullopt;
    }
    return SharedCredentialKind{std::move(rawValue)};
}

std::vector<SharedCredentialKind> SharedCredentialKind::allCases() {
    // The set drops repeats, such as a provider whose kind is also inserted below, and sorts by
    // rawValue through the defaulted comparison.
    std::set<SharedCredentialKind> kinds;
    for (const auto& provider : LLMProvider::allCases()) {
        kinds.insert(provider.credentialKind());
    }
    kinds.insert(openAIAPIKey());
    kinds.insert(anthropicAPIKey());
    kinds.insert(chatGPTSubscriptionToken());
    kinds.insert(notionToken());
    kinds.insert(zoteroAPIKey());
    return {kinds.begin(), kinds.end()};
}

void to_json(Json& json, const SharedCredentialKind& value) {
    json = value.rawValue;
}

void from_json(const Json& json, SharedCredentialKind& value) {
    // Sets the text directly, without the empty check of fromRawValue.
    value.rawValue = jsonValue<std::string>(json);
}

} // namespace vellicor
