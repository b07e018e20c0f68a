#pragma once

#include "Views/Onboarding/OnboardingModelStepOperations.h"
#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The guide's model step over the live application state: the model editor
// fields are changed in place, the account actions and the model list
// follow the editor (`updateEditor`), and the asynchronous operations are
// started and left to report through the state. Main thread only.
class AppModelOnboardingModelStepOperations final : public OnboardingModelStepOperations {
public:
    explicit AppModelOnboardingModelStepOperations(AppModel& model);

    // What the step reads of the state now.
    static OnboardingModelStepSnapshot snapshot(AppModel& model);

    void refreshModelLibrary() override;
    void selectConnectionType(bool subscription) override;
    void selectProvider(const std::string& providerID) override;
    void signInToChatGPT(std::optional<std::string> clientID) override;
    void selectChatGPTAccount(const std::string& accountID) override;
    void cancelChatGPTSignIn() override;
    void signOutOfChatGPT() override;
    void refreshSubscriptionModels() override;
    void openURL(const QUrl& url) override;
    void selectCatalogModel(const std::string& modelID) override;
    void setUseCustomModelSettings(bool enabled) override;
    void setCustomModelName(const std::string& name) override;
    void setBaseURL(const std::string& baseURL) override;
    void setModelTemperature(double temperature) override;
    void restoreRecommendedTemperature() override;
    void setAPIKeyDraft(const std::string& draft) override;
    void updateProviderCredential() override;
    void clearProviderCredential() override;
    void testConnection() override;
    void addLLMProfile(LLMProfilePurpose purpose) override;
    void selectLLMProfile(const std::string& profileID) override;
    void moveSelectedLLMProfile(int offset) override;
    void removeSelectedLLMProfile() override;
    void setUnpaywallEmail(const std::string& email) override;
    void deleteUnpaywallEmail() override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
