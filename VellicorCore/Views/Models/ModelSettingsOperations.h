#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/ModelConnectionCheck.h"
#include "Domain/ModelConnectionSignature.h"
#include "Views/Models/ModelProfileEditorPresenter.h"

#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace vellicor {

// What the model page and its sheets ask of the application state. Each
// call returns at once; an outcome the page reports itself arrives through
// `done` on the main thread (the failure's text, or nothing on success).
// Tests answer with a recording fake. Main thread only.
class ModelSettingsOperations {
public:
    using Done = std::function<void(std::optional<std::string> failure)>;

    virtual ~ModelSettingsOperations() = default;

    // Moves the profile one place up (-1) or down (+1) in its purpose's chain.
    virtual void reorderModelProfile(const LLMProfile& profile, int offset, Done done) = 0;
    // Removes the profile from the workflow; keys and accounts stay stored.
    virtual void deleteModelProfile(const LLMProfile& profile, Done done) = 0;
    // The address a profile of the provider starts with.
    virtual std::string defaultBaseURL(const LLMProvider& provider) const = 0;

    // What the profile sheet reads of the state now.
    virtual ModelEditorContext editorContext() const = 0;
    virtual std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile& profile) const = 0;
    virtual ModelConnectionSignature connectionSignature(const LLMProfile& profile) const = 0;
    // Tests the draft with the typed key (the stored one when empty).
    virtual void testModelDraft(const LLMProfile& draft, const std::string& credential, Done done) = 0;
    // Saves the draft with the typed key; `saved` gets the profile as stored.
    using Saved = std::function<void(std::optional<LLMProfile> saved, std::optional<std::string> failure)>;
    virtual void saveModelDraft(const LLMProfile& draft, const std::string& credential, Saved saved) = 0;
    virtual void recordConnectionCheck(const std::string& profileID, const ModelConnectionCheck& check) = 0;
    virtual void clearModelCredential(const LLMProvider& provider, Done done) = 0;

    // The ChatGPT account actions of the profile sheet; they leave the
    // main window's model editor alone and report in the account texts.
    virtual void signInToChatGPT(std::optional<std::string> clientID) = 0;
    virtual void selectChatGPTAccount(const std::string& accountID) = 0;
    virtual void signOutOfChatGPT() = 0;
    virtual void refreshSubscriptionModels() = 0;
    // Ends a waiting browser sign-in; the sign-in reports its cancellation.
    virtual void cancelChatGPTSignIn() = 0;
    // Reads the accounts of this computer again; `done` once they are in the state.
    virtual void restoreChatGPTAccounts(std::function<void()> done) = 0;
    // The cloud pool read of the quota tab and the model library refresh.
    virtual void loadCloudPool() = 0;
    virtual void refreshModelLibrary() = 0;
    // Opens an outside page in the default browser.
    virtual void openURL(const QUrl& url) = 0;
};

} // namespace vellicor
