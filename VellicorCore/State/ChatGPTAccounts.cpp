/*
 * Keeps the ChatGPT accounts, the stored credential and the model editor in step through sign-in,
 * account switch and sign-out. Calls to the auth and credential services run as jobs through the
 * context, and their results are then written into the library and editor state. What gets stored
 * as the secret is an account reference, which is exchanged for an access token when models are
 * listed. A change of account follows one order: store the reference, update the editor's
 * credential marks, drop the old model list, reload the accounts, list the models again.
 */
#include "State/ChatGPTAccounts.h"

#include "ChatGPT/ChatGPTAuthService.h"
#include "ChatGPT/ChatGPTLoginBrowser.h"
#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/BackgroundTask.h"
#include "State/MessagesConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/StateContext.h"
#include "Storage/SharedCredentialService.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stop_token>
#include <utility>

namespace vellicor {

namespace {

const char* const chatGPTRouteProviderID = "chatgpt_subscription";

} // namespace

// What the browser sign-in came to: the account reference, else the
// failure's text for the message, else a cancellation.
struct ChatGPTAccounts::SignInOutcome {
    std::optional<std::string> reference;
    std::optional<std::string> failure;
    bool cancelled = false;
};

ChatGPTAccounts::ChatGPTAccounts(StateContext& context, ModelLibraryConcern& library,
                                 ModelEditorConcern& editor)
    : m_context(context)
    , m_library(library)
    , m_editor(editor) {}

// Reads the list and the active id in one job and publishes them in one update, so observers don't
// see a new list beside an old active id.
QCoro::Task<> ChatGPTAccounts::restoreChatGPTAccounts() {
    auto read = [auth = m_context.services().chatGPTAuth](std::stop_token) {
        auto accounts = auth->accounts();
        return std::make_pair(std::move(accounts), auth->activeID());
    };
    auto [accounts, activeID] = co_await m_context.run(std::move(read));
    m_library.update([&](ModelLibraryState& fields) {
        fields.chatGPTAccounts = std::move(accounts);
        fields.activeChatGPTAccountID = std::move(activeID);
    });
}

// Besides the configured mark, this drops the connections made with the old credential and clears
// the key draft. The draft matters to callers that go on to refreshSubscriptionModels: it prefers
// a draft to the stored secret, so a leftover one would win over the reference just stored.
void ChatGPTAccounts::credentialChanged(bool configured) {
    const auto kind = SharedCredentialKind::chatGPTSubscriptionToken();
    m_editor.update([&](ModelEditorState& fields) {
        if (configured) {
            fields.configuredCredentialKinds.insert(kind);
        } else {
            fields.configuredCredentialKinds.erase(kind);
        }
    });
    m_editor.invalidateModelConnections(kind);
    m_editor.update([](ModelEditorState& fields) { fields.apiKeyDraft.clear(); });
}

QCoro::Task<> ChatGPTAccounts::storeReference(std::string reference) {
    auto store = [credentials = m_context.services().credentialService,
                  reference = std::move(reference)](std::stop_token) {
        credentials->saveSecret(reference, SharedCredentialKind::chatGPTSubscriptionToken());
    };
    co_await m_context.run(std::move(store));
}

QCoro::Task<> ChatGPTAccounts::signInToChatGPT(std::optional<std::string> clientID, bool updateEditor) {
    // Sign-in and sign-out raise the same flag, so one can't start while the other runs; the late
    // call returns before it touches any message.
    const auto busy = m_context.raise(m_library, &ModelLibraryState::isSigningInToChatGPT);
    if (!busy) {
        co_return;
    }
    m_library.update([](ModelLibraryState& fields) {
        fields.chatGPTError = std::nullopt;
        fields.chatGPTMessage = "请在浏览器中登录，并允许 Mosswick 使用 ChatGPT 订阅额度。";
    });
    const auto outcome = co_await awaitBrowserSignIn(std::move(clientID));
    auto failure = outcome->failure;
    if (outcome->reference) {
        // A reference that can't be stored makes the whole sign-in unfinished, although the
        // browser part succeeded.
        const auto stored = co_await StateContext::attempt(storeReference(*outcome->reference));
        if (!stored) {
            failure = std::string("ChatGPT 登录未完成。") + stored.failure;
        }
    }
    if (outcome->cancelled || failure) {
        co_await endUnfinishedSignIn(outcome->cancelled, failure);
    } else {
        co_await endSignIn(updateEditor);
    }
    // Reset only after the closing steps; from here on cancelChatGPTSignIn finds nothing to
    // cancel.
    m_library.chatGPTSignInTask().reset();
}

QCoro::Task<std::shared_ptr<ChatGPTAccounts::SignInOutcome>>
ChatGPTAccounts::awaitBrowserSignIn(std::optional<std::string> clientID) {
    // The browser wait and the code exchange run as one task of their own,
    // which the views stop through chatGPTSignInTask. Its failures become
    // the outcome on the pool, where their kind is still known.
    std::stop_source stop;
    auto outcome = std::make_shared<SignInOutcome>();
    m_signIn = outcome;
    auto work = [auth = m_context.services().chatGPTAuth, browser = m_library.chatGPTLoginBrowser(),
                 clientID = std::move(clientID)](std::stop_token token) {
        SignInOutcome result;
        try {
            const auto hostID = auth->hostID();
            const auto login = browser->authorize(clientID, hostID, token);
            result.reference = auth->complete(login.attempt, login.callbackURL, token);
        } catch (const CancellationError&) {
            // Handled apart from the failures, so that a stop by the user ends in the cancelled
            // message and not in an error.
            result.cancelled = true;
        } catch (const AppError& error) {
            result.failure = std::string("ChatGPT 登录未完成。") + error.what();
        } catch (const std::exception&) {
            // Only AppError texts are shown to the user; other exceptions get this fixed sentence.
            result.failure = "ChatGPT 登录未完成。请检查网络后重试。";
        }
        return result;
    };
    // Takes what it needs as parameters, which live in the coroutine frame. Captures would stay in
    // the closure object, and the running task would then depend on this local variable.
    auto signIn = [](StateContext& context, std::stop_token token, decltype(work) job,
                     std::shared_ptr<SignInOutcome> result) -> QCoro::Task<> {
        *result = co_await context.run(std::move(token), std::move(job));
    };
    // Copies of a stop source share one stop state, so cancelling through the handle reaches the
    // token that the job was given.
    m_library.chatGPTSignInTask().emplace(stop,
                                          signIn(m_context, stop.get_token(), std::move(work), outcome));
    co_await m_library.chatGPTSignInTask()->task();
    co_return outcome;
}

// A failure can come after the auth service has already completed the login, for example when
// complete returned a reference but storing it threw. The accounts are therefore read again before
// the error is shown. A cancellation carries no failure text and skips the reload.
QCoro::Task<> ChatGPTAccounts::endUnfinishedSignIn(bool cancelled, std::optional<std::string> failure) {
    if (failure) {
        co_await restoreChatGPTAccounts();
    }
    m_library.update([&](ModelLibraryState& fields) {
        if (cancelled) {
            fields.chatGPTMessage = "已取消 ChatGPT 登录。";
        } else {
            fields.chatGPTMessage = std::nullopt;
            fields.chatGPTError = failure;
        }
    });
}

// Expects the new reference to be stored already, since the model refresh at the end reads it
// back. The closing message is set whether or not the models could be listed; a listing failure is
// reported by the refresh itself.
QCoro::Task<> ChatGPTAccounts::endSignIn(bool updateEditor) {
    credentialChanged(true);
    co_await restoreChatGPTAccounts();
    m_library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    // selectFirstSubscriptionModel fills only an empty selection, so the old choice is emptied to
    // let the new account's first model in. With another provider selected, its model choice is
    // left alone.
    if (updateEditor && m_editor.state().selectedProvider.id() == chatGPTRouteProviderID) {
        m_editor.update([](ModelEditorState& fields) {
            fields.selectedCatalogModelID.clear();
            fields.customModelName.clear();
        });
    }
    co_await refreshSubscriptionModels(updateEditor);
    m_library.update(
        [](ModelLibraryState& fields) { fields.chatGPTMessage = "ChatGPT 已登录，已授权使用订阅额度。"; });
}

void ChatGPTAccounts::cancelChatGPTSignIn() {
    auto& task = m_library.chatGPTSignInTask();
    if (!task) {
        return;
    }
    // Both the job's token and the browser wait are told to stop. The handle must not be reset
    // here: signInToChatGPT is still awaiting the task inside it and resets it once the outcome is
    // handled.
    task->cancel();
    m_library.chatGPTLoginBrowser()->cancel();
}

// The reference is stored only after the activation succeeded; if activate throws, the stored
// secret stays as it was and the exception goes to the caller.
QCoro::Task<> ChatGPTAccounts::activateAccount(std::string accountID) {
    auto activate = [auth = m_context.services().chatGPTAuth, id = std::move(accountID)](std::stop_token) {
        return auth->activate(id);
    };
    auto reference = co_await m_context.run(std::move(activate));
    co_await storeReference(std::move(reference));
}

QCoro::Task<> ChatGPTAccounts::selectListedChatGPTAccount(std::string accountID, bool updateEditor) {
    const auto& accounts = m_library.state().chatGPTAccounts;
    const auto found =
        std::find_if(accounts.begin(), accounts.end(),
                     [&](const ChatGPTAccountSummary& account) { return account.id == accountID; });
    // An id that is no longer listed is ignored without a message.
    if (found == accounts.end()) {
        co_return;
    }
    // Copied out of the state, because the selection reloads the account list while it runs and
    // would invalidate a reference into it.
    auto account = *found;
    co_await selectChatGPTAccount(std::move(account), updateEditor);
}

QCoro::Task<> ChatGPTAccounts::selectChatGPTAccount(ChatGPTAccountSummary account, bool updateEditor) {
    // The flag is only read, not raised: signInToChatGPT below raises it itself and would return
    // at once if it were already up.
    if (m_library.state().isSigningInToChatGPT) {
        co_return;
    }
    // An account without credentials can't be activated, so it goes through the browser with its
    // own id as the client id.
    if (!account.hasCredentials) {
        co_await signInToChatGPT(account.id, updateEditor);
        co_return;
    }
    // Nothing in the editor or the model list has changed yet, so a failed activation leaves both
    // as they were and only sets the error.
    const auto activated = co_await StateContext::attempt(activateAccount(account.id));
    if (!activated) {
        m_library.update([&](ModelLibraryState& fields) { fields.chatGPTError = activated.failure; });
        co_return;
    }
    credentialChanged(true);
    m_library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    if (updateEditor) {
        m_editor.update([](ModelEditorState& fields) {
            fields.selectedCatalogModelID.clear();
            fields.customModelName.clear();
        });
    }
    co_await restoreChatGPTAccounts();
    co_await refreshSubscriptionModels(updateEditor);
    m_library.update([](ModelLibraryState& fields) {
        fields.chatGPTMessage = "已切换 ChatGPT 账户。";
        fields.chatGPTError = std::nullopt;
    });
}

QCoro::Task<bool> ChatGPTAccounts::revokeAndErase() {
    auto signOut = [auth = m_context.services().chatGPTAuth](std::stop_token stop) {
        return auth->signOut(stop);
    };
    auto erase = [credentials = m_context.services().credentialService](std::stop_token) {
        credentials->deleteSecret(SharedCredentialKind::chatGPTSubscriptionToken());
    };
    // The order decides what a failure means. If signOut throws, the erase is not reached and the
    // secret stays. If it returns false, the secret is still erased and the caller learns that the
    // remote side did not confirm.
    const bool revoked = co_await m_context.run(std::move(signOut));
    co_await m_context.run(std::move(erase));
    co_return revoked;
}

QCoro::Task<> ChatGPTAccounts::signOutOfChatGPT() {
    const auto busy = m_context.raise(m_library, &ModelLibraryState::isSigningInToChatGPT);
    if (!busy) {
        co_return;
    }
    const auto revoked = co_await StateContext::attempt(revokeAndErase());
    if (!revoked) {
        // The credential stays stored and shown as configured: nothing claims it is gone.
        m_library.update([&](ModelLibraryState& fields) { fields.chatGPTError = revoked.failure; });
        co_return;
    }
    credentialChanged(false);
    m_library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    co_await restoreChatGPTAccounts();
    // Two results meet here: the attempt succeeded, so the secret is gone locally, and its value
    // says whether the revocation was confirmed. A value of false gives the second text, signed
    // out on this machine only.
    m_library.update([&](ModelLibraryState& fields) {
        fields.chatGPTError = std::nullopt;
        fields.chatGPTMessage =
            *revoked.value ? "已退出 ChatGPT 账户。"
                           : "已在本机退出；远端撤销未确认，可在 ChatGPT 的用量设置中断开 Mosswick。";
    });
}

QCoro::Task<> ChatGPTAccounts::refreshSubscriptionModels(bool updateEditor) {
    const auto busy = m_context.raise(m_library, &ModelLibraryState::isLoadingSubscriptionModels);
    if (!busy) {
        co_return;
    }
    // Read from the editor before the job starts, so the job works on its own copy and not on the
    // state. A draft that is blank after trimming counts as none, and the job falls back to the
    // stored secret.
    const auto draft = updateEditor ? trimmed(m_editor.state().apiKeyDraft) : std::string();
    auto list = [auth = m_context.services().chatGPTAuth,
                 credentials = m_context.services().credentialService,
                 models = m_context.services().chatGPTSubscriptionService,
                 draft](std::stop_token stop) -> std::optional<std::vector<ProviderModelOption>> {
        auto credential = draft;
        if (credential.empty()) {
            credential = credentials->secret(SharedCredentialKind::chatGPTSubscriptionToken()).value_or("");
        }
        if (credential.empty()) {
            // Having no credential is not an error: the caller then changes neither the list nor
            // the messages.
            return std::nullopt;
        }
        const auto token = auth->accessToken(credential, stop);
        return models->models(token, stop);
    };
    // The value is itself an optional: a failed attempt means the listing threw, while a
    // successful one with an empty value means there was no credential.
    const auto listed = co_await m_context.attempt(std::move(list));
    if (!listed) {
        // The outcome goes to where the request came from: the state's failure report for the
        // editor, the library's own error field otherwise.
        if (updateEditor) {
            m_context.reportFailure(listed);
        } else {
            m_library.update([&](ModelLibraryState& fields) { fields.chatGPTError = listed.failure; });
        }
    } else if (const auto& models = *listed.value) {
        m_library.update([&](ModelLibraryState& fields) { fields.subscriptionModels = *models; });
        if (!updateEditor) {
            m_library.update([](ModelLibraryState& fields) { fields.chatGPTError = std::nullopt; });
        } else {
            selectFirstSubscriptionModel(*models);
            m_context.messages().setErrorBannerMessage(std::nullopt);
        }
    }
}

// Runs after an await, so it checks the provider again: the user may have switched meanwhile. A
// model already chosen is kept, and an empty list leaves both names empty.
void ChatGPTAccounts::selectFirstSubscriptionModel(const std::vector<ProviderModelOption>& models) {
    if (m_editor.state().selectedProvider.id() == chatGPTRouteProviderID &&
        m_editor.state().selectedCatalogModelID.empty()) {
        const auto first = models.empty() ? std::string() : models.front().id;
        m_editor.update([&](ModelEditorState& fields) {
            fields.selectedCatalogModelID = first;
            fields.customModelName = first;
        });
    }
}

// Adds the selected provider when the standard list lacks it, so the current choice stays
// selectable. The subscription route is not added, as selectConnectionType handles it.
std::vector<LLMProvider> ChatGPTAccounts::selectableProviders() const {
    auto providers = LLMProvider::allCases();
    const auto& selected = m_editor.state().selectedProvider;
    if (selected.id() != chatGPTRouteProviderID &&
        std::find(providers.begin(), providers.end(), selected) == providers.end()) {
        providers.push_back(selected);
    }
    return providers;
}

void ChatGPTAccounts::selectConnectionType(bool subscription) {
    // Cleared before the switch, or a key typed for the other connection would be taken as the
    // subscription credential by the refresh below.
    m_editor.update([](ModelEditorState& fields) { fields.apiKeyDraft.clear(); });
    if (!subscription) {
        const auto providers = LLMProvider::allCases();
        const auto hasDeepSeek =
            std::any_of(providers.begin(), providers.end(),
                        [](const LLMProvider& provider) { return provider.id() == "deepseek"; });
        m_editor.selectProvider(LLMProvider{hasDeepSeek ? "deepseek" : "mosswick_cloud"});
        return;
    }
    // Selected before the listing, because selectFirstSubscriptionModel picks a model only while
    // this provider is selected.
    m_editor.selectProvider(LLMProvider{chatGPTRouteProviderID});
    // Listed in the background; the switch itself returns at once. Dropped
    // with the state when the state is released first.
    QTimer::singleShot(0, &m_library, [library = QPointer<ModelLibraryConcern>(&m_library), this] {
        if (library) {
            // The accounts object is passed as a parameter because this closure is a temporary,
            // gone while the coroutine still runs.
            auto task = [](ChatGPTAccounts& accounts) -> QCoro::Task<> {
                co_await accounts.restoreChatGPTAccounts();
                co_await accounts.refreshSubscriptionModels(true);
            }(*this);
            // Dropping the task does not stop it; the coroutine runs on unobserved.
            static_cast<void>(task);
        }
    });
}

} // namespace vellicor
