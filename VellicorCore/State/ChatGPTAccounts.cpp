#include "State/ChatGPTAccounts.h"

#include "ChatGPT/ChatGPTAuthService.h"
#include "ChatGPT/ChatGPTLoginBrowser.h"
#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/AppModel.h"
#include "State/BackgroundTask.h"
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

struct ChatGPTAccounts::SignInOutcome {
    std::optional<std::string> reference;
    std::exception_ptr failure;
};

ChatGPTAccounts::ChatGPTAccounts(AppModel& model)
    : m_model(model) {}

QCoro::Task<> ChatGPTAccounts::restoreChatGPTAccounts() {
    auto read = [auth = m_model.services().chatGPTAuth](std::stop_token) {
        auto accounts = auth->accounts();
        return std::make_pair(std::move(accounts), auth->activeID());
    };
    auto [accounts, activeID] = co_await m_model.context().run(std::move(read));
    m_model.modelLibrary().update([&](ModelLibraryState& fields) {
        fields.chatGPTAccounts = std::move(accounts);
        fields.activeChatGPTAccountID = std::move(activeID);
    });
}

void ChatGPTAccounts::credentialChanged(bool configured) {
    const auto kind = SharedCredentialKind::chatGPTSubscriptionToken();
    auto& editor = m_model.modelEditor();
    editor.update([&](ModelEditorState& fields) {
        if (configured) {
            fields.configuredCredentialKinds.insert(kind);
        } else {
            fields.configuredCredentialKinds.erase(kind);
        }
    });
    editor.invalidateModelConnections(kind);
    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft.clear(); });
}

QCoro::Task<std::optional<std::string>> ChatGPTAccounts::storeReference(std::string reference) {
    auto store = [credentials = m_model.services().credentialService,
                  reference = std::move(reference)](std::stop_token) {
        credentials->saveSecret(reference, SharedCredentialKind::chatGPTSubscriptionToken());
    };
    try {
        co_await m_model.context().run(std::move(store));
    } catch (const std::exception& error) {
        co_return std::string(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatGPTAccounts::signInToChatGPT(std::optional<std::string> clientID, bool updateEditor) {
    auto& library = m_model.modelLibrary();
    if (library.state().isSigningInToChatGPT) {
        co_return;
    }
    library.update([](ModelLibraryState& fields) {
        fields.isSigningInToChatGPT = true;
        fields.chatGPTError = std::nullopt;
        fields.chatGPTMessage = "请在浏览器中登录，并允许 Mosswick 使用 ChatGPT 订阅额度。";
    });

    // The browser wait and the code exchange run as one task of their own,
    // which the views stop through chatGPTSignInTask.
    std::stop_source stop;
    auto outcome = std::make_shared<SignInOutcome>();
    m_signIn = outcome;
    auto work = [auth = m_model.services().chatGPTAuth, browser = library.chatGPTLoginBrowser(),
                 clientID = std::move(clientID)](std::stop_token token) {
        const auto hostID = auth->hostID();
        const auto login = browser->authorize(clientID, hostID, token);
        return auth->complete(login.attempt, login.callbackURL, token);
    };
    auto signIn = [](StateContext& context, std::stop_token token, decltype(work) job,
                     std::shared_ptr<SignInOutcome> result) -> QCoro::Task<> {
        try {
            result->reference = co_await context.run(std::move(token), std::move(job));
        } catch (const std::exception&) {
            result->failure = std::current_exception();
        }
    };
    library.chatGPTSignInTask().emplace(
        stop, signIn(m_model.context(), stop.get_token(), std::move(work), outcome));
    co_await library.chatGPTSignInTask()->task();

    std::optional<std::string> failure;
    bool cancelled = false;
    if (outcome->failure) {
        try {
            std::rethrow_exception(outcome->failure);
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const AppError& error) {
            failure = std::string("ChatGPT 登录未完成。") + error.what();
        } catch (const std::exception&) {
            failure = "ChatGPT 登录未完成。请检查网络后重试。";
        }
    } else if (const auto stored = co_await storeReference(*outcome->reference)) {
        failure = std::string("ChatGPT 登录未完成。") + *stored;
    }
    if (cancelled || failure) {
        if (failure) {
            co_await restoreChatGPTAccounts();
        }
        library.update([&](ModelLibraryState& fields) {
            if (cancelled) {
                fields.chatGPTMessage = "已取消 ChatGPT 登录。";
            } else {
                fields.chatGPTMessage = std::nullopt;
                fields.chatGPTError = failure;
            }
            fields.isSigningInToChatGPT = false;
        });
        library.chatGPTSignInTask().reset();
        co_return;
    }

    credentialChanged(true);
    co_await restoreChatGPTAccounts();
    library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    if (updateEditor && m_model.modelEditor().state().selectedProvider.id() == chatGPTRouteProviderID) {
        m_model.modelEditor().update([](ModelEditorState& fields) {
            fields.selectedCatalogModelID.clear();
            fields.customModelName.clear();
        });
    }
    co_await refreshSubscriptionModels(updateEditor);
    library.update([](ModelLibraryState& fields) {
        fields.chatGPTMessage = "ChatGPT 已登录，已授权使用订阅额度。";
        fields.isSigningInToChatGPT = false;
    });
    library.chatGPTSignInTask().reset();
}

void ChatGPTAccounts::cancelChatGPTSignIn() {
    auto& task = m_model.modelLibrary().chatGPTSignInTask();
    if (!task) {
        return;
    }
    task->cancel();
    m_model.modelLibrary().chatGPTLoginBrowser()->cancel();
}

QCoro::Task<> ChatGPTAccounts::selectChatGPTAccount(ChatGPTAccountSummary account, bool updateEditor) {
    auto& library = m_model.modelLibrary();
    if (library.state().isSigningInToChatGPT) {
        co_return;
    }
    if (!account.hasCredentials) {
        co_await signInToChatGPT(account.id, updateEditor);
        co_return;
    }
    auto activate = [auth = m_model.services().chatGPTAuth, id = account.id](std::stop_token) {
        return auth->activate(id);
    };
    std::optional<std::string> failure;
    try {
        const auto reference = co_await m_model.context().run(std::move(activate));
        failure = co_await storeReference(reference);
    } catch (const std::exception& error) {
        failure = std::string(error.what());
    }
    if (failure) {
        library.update([&](ModelLibraryState& fields) { fields.chatGPTError = failure; });
        co_return;
    }
    credentialChanged(true);
    library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    if (updateEditor) {
        m_model.modelEditor().update([](ModelEditorState& fields) {
            fields.selectedCatalogModelID.clear();
            fields.customModelName.clear();
        });
    }
    co_await restoreChatGPTAccounts();
    co_await refreshSubscriptionModels(updateEditor);
    library.update([](ModelLibraryState& fields) {
        fields.chatGPTMessage = "已切换 ChatGPT 账户。";
        fields.chatGPTError = std::nullopt;
    });
}

QCoro::Task<> ChatGPTAccounts::signOutOfChatGPT() {
    auto& library = m_model.modelLibrary();
    if (library.state().isSigningInToChatGPT) {
        co_return;
    }
    library.update([](ModelLibraryState& fields) { fields.isSigningInToChatGPT = true; });
    auto signOut = [auth = m_model.services().chatGPTAuth](std::stop_token stop) {
        return auth->signOut(stop);
    };
    auto erase = [credentials = m_model.services().credentialService](std::stop_token) {
        credentials->deleteSecret(SharedCredentialKind::chatGPTSubscriptionToken());
    };
    bool revoked = false;
    std::optional<std::string> failure;
    try {
        revoked = co_await m_model.context().run(std::move(signOut));
        co_await m_model.context().run(std::move(erase));
    } catch (const std::exception& error) {
        failure = std::string(error.what());
    }
    if (failure) {
        // The credential stays stored and shown as configured: nothing claims it is gone.
        library.update([&](ModelLibraryState& fields) {
            fields.chatGPTError = failure;
            fields.isSigningInToChatGPT = false;
        });
        co_return;
    }
    credentialChanged(false);
    library.update([](ModelLibraryState& fields) { fields.subscriptionModels.clear(); });
    co_await restoreChatGPTAccounts();
    library.update([&](ModelLibraryState& fields) {
        fields.chatGPTError = std::nullopt;
        fields.chatGPTMessage =
            revoked ? "已退出 ChatGPT 账户。"
                    : "已在本机退出；远端撤销未确认，可在 ChatGPT 的用量设置中断开 Mosswick。";
        fields.isSigningInToChatGPT = false;
    });
}

QCoro::Task<> ChatGPTAccounts::refreshSubscriptionModels(bool updateEditor) {
    auto& library = m_model.modelLibrary();
    if (library.state().isLoadingSubscriptionModels) {
        co_return;
    }
    library.update([](ModelLibraryState& fields) { fields.isLoadingSubscriptionModels = true; });
    const auto draft = updateEditor ? trimmed(m_model.modelEditor().state().apiKeyDraft) : std::string();
    auto list = [auth = m_model.services().chatGPTAuth, credentials = m_model.services().credentialService,
                 models = m_model.services().chatGPTSubscriptionService,
                 draft](std::stop_token stop) -> std::optional<std::vector<ProviderModelOption>> {
        auto credential = draft;
        if (credential.empty()) {
            credential = credentials->secret(SharedCredentialKind::chatGPTSubscriptionToken()).value_or("");
        }
        if (credential.empty()) {
            return std::nullopt;
        }
        const auto token = auth->accessToken(credential, stop);
        return models->models(token, stop);
    };
    std::optional<std::vector<ProviderModelOption>> models;
    std::optional<std::string> failure;
    try {
        models = co_await m_model.context().run(std::move(list));
    } catch (const std::exception& error) {
        failure = std::string(error.what());
    }
    if (failure) {
        if (updateEditor) {
            m_model.setErrorBannerMessage(failure);
        } else {
            library.update([&](ModelLibraryState& fields) { fields.chatGPTError = failure; });
        }
    } else if (models) {
        library.update([&](ModelLibraryState& fields) { fields.subscriptionModels = *models; });
        if (!updateEditor) {
            library.update([](ModelLibraryState& fields) { fields.chatGPTError = std::nullopt; });
        } else {
            auto& editor = m_model.modelEditor();
            if (editor.state().selectedProvider.id() == chatGPTRouteProviderID &&
                editor.state().selectedCatalogModelID.empty()) {
                const auto first = models->empty() ? std::string() : models->front().id;
                editor.update([&](ModelEditorState& fields) {
                    fields.selectedCatalogModelID = first;
                    fields.customModelName = first;
                });
            }
            m_model.setErrorBannerMessage(std::nullopt);
        }
    }
    library.update([](ModelLibraryState& fields) { fields.isLoadingSubscriptionModels = false; });
}

std::vector<LLMProvider> ChatGPTAccounts::selectableProviders() const {
    auto providers = LLMProvider::allCases();
    const auto& selected = m_model.modelEditor().state().selectedProvider;
    if (selected.id() != chatGPTRouteProviderID &&
        std::find(providers.begin(), providers.end(), selected) == providers.end()) {
        providers.push_back(selected);
    }
    return providers;
}

void ChatGPTAccounts::selectConnectionType(bool subscription) {
    auto& editor = m_model.modelEditor();
    editor.update([](ModelEditorState& fields) { fields.apiKeyDraft.clear(); });
    if (!subscription) {
        const auto providers = LLMProvider::allCases();
        const auto hasDeepSeek =
            std::any_of(providers.begin(), providers.end(),
                        [](const LLMProvider& provider) { return provider.id() == "deepseek"; });
        editor.selectProvider(LLMProvider{hasDeepSeek ? "deepseek" : "mosswick_cloud"});
        return;
    }
    editor.selectProvider(LLMProvider{chatGPTRouteProviderID});
    // Listed in the background; the switch itself returns at once.
    QTimer::singleShot(0, &m_model, [model = QPointer<AppModel>(&m_model)] {
        if (model) {
            auto task = [](AppModel& state) -> QCoro::Task<> {
                co_await state.chatGPTAccounts().restoreChatGPTAccounts();
                co_await state.chatGPTAccounts().refreshSubscriptionModels(true);
            }(*model);
            static_cast<void>(task);
        }
    });
}

} // namespace vellicor
