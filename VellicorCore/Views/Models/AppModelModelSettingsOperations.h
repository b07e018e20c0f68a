#pragma once

#include "Views/Models/ModelSettingsOperations.h"
#include "Views/Models/ModelSettingsPresenter.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The model page's operations over the live application state. The account
// actions and the pool read wait for their state operations and do nothing
// yet. Main thread only.
class AppModelModelSettingsOperations final : public ModelSettingsOperations {
public:
    explicit AppModelModelSettingsOperations(AppModel& model);

    // The state's part of the model page's snapshot.
    static ModelSettingsSnapshot snapshot(AppModel& model);

    void reorderModelProfile(const LLMProfile& profile, int offset, Done done) override;
    void deleteModelProfile(const LLMProfile& profile, Done done) override;
    std::string defaultBaseURL(const LLMProvider& provider) const override;

    ModelEditorContext editorContext() const override;
    std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile& profile) const override;
    ModelConnectionSignature connectionSignature(const LLMProfile& profile) const override;
    void testModelDraft(const LLMProfile& draft, const std::string& credential, Done done) override;
    void saveModelDraft(const LLMProfile& draft, const std::string& credential, Saved saved) override;
    void recordConnectionCheck(const std::string& profileID, const ModelConnectionCheck& check) override;
    void clearModelCredential(const LLMProvider& provider, Done done) override;

    void signInToChatGPT(std::optional<std::string> clientID) override;
    void selectChatGPTAccount(const std::string& accountID) override;
    void signOutOfChatGPT() override;
    void refreshSubscriptionModels() override;
    void loadCloudPool() override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
