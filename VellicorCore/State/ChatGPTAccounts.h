#pragma once

#include "ChatGPT/ChatGPTAccountSummary.h"
#include "Domain/LLMProvider.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class ModelEditorConcern;
struct ProviderModelOption;
class ModelLibraryConcern;
class StateContext;

// The ChatGPT subscription route of the model editor: the accounts signed in
// on this machine, the browser sign-in (which the views can cancel), the
// switch between stored accounts, the sign-out, and the subscription's model
// list. The route's credential is the shared secret of kind
// "chatgpt_subscription_token", which holds the active account's reference.
// isSigningInToChatGPT keeps one sign-in or sign-out at a time and
// isLoadingSubscriptionModels one model list request; a call while its flag
// is set returns without effect. Nothing is thrown to the views. Owned by
// AppModel; main thread only.
class ChatGPTAccounts {
public:
    ChatGPTAccounts(StateContext& context, ModelLibraryConcern& library, ModelEditorConcern& editor);
    ChatGPTAccounts(const ChatGPTAccounts&) = delete;
    ChatGPTAccounts& operator=(const ChatGPTAccounts&) = delete;

    QCoro::Task<> restoreChatGPTAccounts();
    // `clientID` names a stored account that must sign in again; nothing for
    // a new account. With `updateEditor` the editor's model follows the list
    // and list failures go to the error banner.
    QCoro::Task<> signInToChatGPT(std::optional<std::string> clientID, bool updateEditor);
    // Ends the browser sign-in under way, if any; it reports its cancellation.
    void cancelChatGPTSignIn();
    QCoro::Task<> selectChatGPTAccount(ChatGPTAccountSummary account, bool updateEditor);
    // The listed account of that id, as selectChatGPTAccount; nothing when
    // no listed account has it.
    QCoro::Task<> selectListedChatGPTAccount(std::string accountID, bool updateEditor);
    QCoro::Task<> signOutOfChatGPT();
    QCoro::Task<> refreshSubscriptionModels(bool updateEditor);

    // The library's providers, then "mosswick_cloud", then the selected
    // provider when an older configuration chose one no longer listed.
    std::vector<LLMProvider> selectableProviders() const;
    // Switches the editor to the subscription route (and lists its accounts
    // and models in the background) or back to an API-key provider.
    void selectConnectionType(bool subscription);

private:
    // The result of the browser sign-in under way, read once its task ends.
    struct SignInOutcome;

    // Stores the account reference as the route's credential; throws what failed.
    QCoro::Task<> storeReference(std::string reference);
    // The route's credential changed: every test that used it is stale.
    void credentialChanged(bool configured);
    // The steps of a sign-in: the browser wait and the code exchange as a
    // task the views can stop, then the end of a failed or cancelled one,
    // or of one that stored its account.
    QCoro::Task<std::shared_ptr<SignInOutcome>> awaitBrowserSignIn(std::optional<std::string> clientID);
    QCoro::Task<> endUnfinishedSignIn(bool cancelled, std::optional<std::string> failure);
    QCoro::Task<> endSignIn(bool updateEditor);
    // Makes the stored account the active one and stores its reference;
    // throws what failed.
    QCoro::Task<> activateAccount(std::string accountID);
    // Revokes the sign-in and deletes the credential: whether the service
    // confirmed the revocation. Throws what failed.
    QCoro::Task<bool> revokeAndErase();
    // The editor on the subscription route without a model takes the first listed.
    void selectFirstSubscriptionModel(const std::vector<ProviderModelOption>& models);

    StateContext& m_context;
    ModelLibraryConcern& m_library;
    ModelEditorConcern& m_editor;
    std::shared_ptr<SignInOutcome> m_signIn;
};

} // namespace vellicor
