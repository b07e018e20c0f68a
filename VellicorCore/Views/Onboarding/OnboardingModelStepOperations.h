#pragma once

#include "Domain/LLMProfile.h"

#include <QUrl>

#include <optional>
#include <string>

namespace vellicor {

// What the guide's model step asks of the application state: the model
// editor fields, the chains, the stored credential, the connection test,
// the model library, the ChatGPT accounts (which here follow the editor)
// and the Unpaywall contact e-mail. Every call returns at once; outcomes
// come back through the published state and its banners. Tests answer with
// a recording fake. Main thread only.
class OnboardingModelStepOperations {
public:
    virtual ~OnboardingModelStepOperations() = default;

    virtual void refreshModelLibrary() = 0;

    // The connection picker.
    virtual void selectConnectionType(bool subscription) = 0;
    virtual void selectProvider(const std::string& providerID) = 0;
    virtual void signInToChatGPT(std::optional<std::string> clientID) = 0;
    virtual void selectChatGPTAccount(const std::string& accountID) = 0;
    virtual void cancelChatGPTSignIn() = 0;
    virtual void signOutOfChatGPT() = 0;
    virtual void refreshSubscriptionModels() = 0;
    virtual void openURL(const QUrl& url) = 0;

    // The model card's fields; none of them saves.
    virtual void selectCatalogModel(const std::string& modelID) = 0;
    virtual void setUseCustomModelSettings(bool enabled) = 0;
    // A model id whose guidance fixes the temperature takes that value.
    virtual void setCustomModelName(const std::string& name) = 0;
    virtual void setBaseURL(const std::string& baseURL) = 0;
    virtual void setModelTemperature(double temperature) = 0;
    // The recommended value of the current model's guidance.
    virtual void restoreRecommendedTemperature() = 0;
    virtual void setAPIKeyDraft(const std::string& draft) = 0;
    virtual void updateProviderCredential() = 0;
    virtual void clearProviderCredential() = 0;
    virtual void testConnection() = 0;

    // The chains.
    virtual void addLLMProfile(LLMProfilePurpose purpose) = 0;
    virtual void selectLLMProfile(const std::string& profileID) = 0;
    virtual void moveSelectedLLMProfile(int offset) = 0;
    virtual void removeSelectedLLMProfile() = 0;

    // The Unpaywall contact e-mail: stored with the next workflow save; the
    // deletion empties it and saves the workflow at once.
    virtual void setUnpaywallEmail(const std::string& email) = 0;
    virtual void deleteUnpaywallEmail() = 0;
};

} // namespace vellicor
