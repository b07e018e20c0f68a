#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/LLMProvider.h"
#include "Domain/ModelConnectionCheck.h"
#include "Domain/SharedCredentialKind.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {

// The model profile editor: the selected workflow's profile chain, the
// profile open in the editor and its fields, the key being typed, which
// credentials are stored, and the connection tests.
struct ModelEditorState {
    // The provider a new editor starts with.
    static constexpr const char* defaultProvider = "deepseek";

    std::vector<LLMProfile> llmProfiles;
    std::optional<std::string> selectedLLMProfileID;
    LLMProvider selectedProvider{defaultProvider};
    // The model chosen from the library; the construction fills in the
    // provider's first model.
    std::string selectedCatalogModelID;
    // Custom model, address and temperature are edited.
    bool useAdvancedModelSettings = false;
    std::string customModelName;
    std::string baseURL;
    double modelTemperature = 0.2;
    // The key typed for the chosen provider.
    std::string apiKeyDraft;
    // Kinds with a stored credential.
    std::set<SharedCredentialKind> configuredCredentialKinds;
    // The last connection test per profile id, kept in memory only.
    std::map<std::string, ModelConnectionCheck> modelConnectionChecks;
    // Raised each time a kind's credential is saved or cleared.
    std::map<SharedCredentialKind, std::int64_t> modelCredentialRevisions;
    bool isSavingModelConfiguration = false;
    bool isTestingConnection = false;

    // Custom model, address and temperature are offered: not for the cloud
    // service nor the ChatGPT subscription.
    bool selectedProviderAllowsAdvancedModelSettings() const;

    bool operator==(const ModelEditorState&) const = default;
};

} // namespace vellicor
