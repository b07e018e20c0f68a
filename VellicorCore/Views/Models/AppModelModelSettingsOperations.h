/*
 * Declares the ModelSettingsOperations implementation that forwards to the live AppModel. Calls
 * that change something start work and may return before it ends, reporting through a callback or
 * the state, while the const queries answer at once from the current state. The static functions
 * build snapshots from an AppModel passed in and need no instance.
 */
#pragma once

#include "Views/Models/ModelSettingsOperations.h"
#include "Views/Models/ModelSettingsPresenter.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The model page's operations over the live application state; each starts
// the state's operation and returns. Main thread only.
class AppModelModelSettingsOperations final : public ModelSettingsOperations {
public:
    explicit AppModelModelSettingsOperations(AppModel& model);

    // The state's part of the model page's snapshot.
    static ModelSettingsSnapshot snapshot(AppModel& model);
    static ChatGPTAccountsSnapshot chatGPTSnapshot(AppModel& model);
    static ModelLibraryRefreshState libraryRefreshState(AppModel& model);

    // The referenced arguments are copied before this returns. `done` may run before it returns,
    // if the operation finishes without suspending.
    void reorderModelProfile(const LLMProfile& profile, int offset, Done done) override;
    void deleteModelProfile(const LLMProfile& profile, Done done) override;
    std::string defaultBaseURL(const LLMProvider& provider) const override;

    ModelEditorContext editorContext() const override;
    std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile& profile) const override;
    ModelConnectionSignature connectionSignature(const LLMProfile& profile) const override;
    void testModelDraft(const LLMProfile& draft, const std::string& credential, Done done) override;
    // `saved` gets the profile and the failure text as two optionals, and both are empty when the
    // AppModel is gone.
    void saveModelDraft(const LLMProfile& draft, const std::string& credential, Saved saved) override;
    void recordConnectionCheck(const std::string& profileID, const ModelConnectionCheck& check) override;
    void clearModelCredential(const LLMProvider& provider, Done done) override;

    void signInToChatGPT(std::optional<std::string> clientID) override;
    void selectChatGPTAccount(const std::string& accountID) override;
    void signOutOfChatGPT() override;
    void refreshSubscriptionModels() override;
    void cancelChatGPTSignIn() override;
    void restoreChatGPTAccounts(std::function<void()> done) override;
    void loadCloudPool() override;
    void refreshModelLibrary() override;
    void openURL(const QUrl& url) override;

private:
    // Not owned. Turns null when the AppModel is destroyed, so test it before each use.
    QPointer<AppModel> m_model;
};

} // namespace vellicor
