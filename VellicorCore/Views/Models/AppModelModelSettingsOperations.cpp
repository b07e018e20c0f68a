/*
 * Carries the model settings page's requests to the live AppModel and copies its state out as
 * snapshots. Profile, test and credential requests start a free coroutine that owns copies of its
 * arguments, awaits the AppModel operation, then calls back with the text of a std::exception if
 * one was thrown. Account and pool requests, apart from cancelling a sign-in, go through
 * modelSettingsStart and leave their outcome in the state. Each returned task is dropped at once:
 * a QCoro task starts eagerly, and its coroutine runs on without the task object.
 */
#include "Views/Models/AppModelModelSettingsOperations.h"

#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "State/ModelConnectionTests.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/ModelProfileDrafts.h"
#include "State/WorkflowStore.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace vellicor {

namespace {

// Free coroutines, so nothing they need lives in a closure of the caller.
QCoro::Task<> modelSettingsReorder(QPointer<AppModel> model, LLMProfile profile, int offset,
                                   ModelSettingsOperations::Done done) {
    // Stays empty after a successful reorder and also when the AppModel is already gone, so `done`
    // gets no text in either case.
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->modelProfileDrafts().reorderModelProfile(std::move(profile), offset);
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Called outside the try, so an exception from the callback is not taken for a failed reorder.
    // It is called unchecked and must hold a callable.
    done(std::move(failure));
}

// Takes its arguments by value: the caller's references may be dead once the coroutine has
// suspended, while these copies live in its own frame.
QCoro::Task<> modelSettingsDelete(QPointer<AppModel> model, LLMProfile profile,
                                  ModelSettingsOperations::Done done) {
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->modelProfileDrafts().deleteModelProfile(std::move(profile));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done(std::move(failure));
}

QCoro::Task<> modelSettingsTest(QPointer<AppModel> model, LLMProfile draft, std::string credential,
                                ModelSettingsOperations::Done done) {
    // Holds only the text of a thrown std::exception. The awaited call's result is not used, so a
    // finding that does not throw does not reach `done`.
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->modelConnectionTests().testModelDraft(std::move(draft), std::move(credential));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done(std::move(failure));
}

QCoro::Task<> modelSettingsSave(QPointer<AppModel> model, LLMProfile draft, std::string credential,
                                ModelSettingsOperations::Saved saved) {
    // The pair tells the outcomes apart: a finished save gives the returned profile and no text, a
    // thrown error gives no profile and the text, and a vanished AppModel gives neither.
    std::optional<LLMProfile> result;
    std::optional<std::string> failure;
    try {
        if (model) {
            result =
                co_await model->modelProfileDrafts().saveModelDraft(std::move(draft), std::move(credential));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    saved(std::move(result), std::move(failure));
}

// Unlike the profile operations, this goes through the stored credentials, and it needs only the
// provider, not a profile.
QCoro::Task<> modelSettingsClearKey(QPointer<AppModel> model, LLMProvider provider,
                                    ModelSettingsOperations::Done done) {
    std::optional<std::string> failure;
    try {
        if (model) {
            co_await model->storedCredentials().clearModelCredential(std::move(provider));
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done(std::move(failure));
}

// Runs one state operation that reports through the state itself, then `done`.
QCoro::Task<> modelSettingsRun(QPointer<AppModel> model, std::function<QCoro::Task<>(AppModel&)> operation,
                               std::function<void()> done) {
    // The pointer is tested once, before the await, and not used after it, so the AppModel may go
    // away meanwhile. `operation` lives in this frame, which keeps its captures alive until the
    // awaited task ends.
    if (model) {
        co_await operation(*model);
    }
    // Most callers pass no callback, and calling an empty std::function would throw. When one is
    // given it runs even if the AppModel was gone and nothing was done.
    if (done) {
        done();
    }
}

// The operation runs up to its first suspension inside this call, so state may already have
// changed when it returns, and `done` may already have run.
void modelSettingsStart(QPointer<AppModel> model, std::function<QCoro::Task<>(AppModel&)> operation,
                        std::function<void()> done = {}) {
    auto task = modelSettingsRun(std::move(model), std::move(operation), std::move(done));
    static_cast<void>(task);
}

} // namespace

// Joins two parts of the state: the accounts, progress flags and texts come from the model
// library, while whether a token is stored comes from the editor's credential kinds.
ChatGPTAccountsSnapshot AppModelModelSettingsOperations::chatGPTSnapshot(AppModel& model) {
    const auto& library = model.modelLibrary().state();
    ChatGPTAccountsSnapshot snapshot;
    snapshot.accounts = library.chatGPTAccounts;
    snapshot.activeAccountID = library.activeChatGPTAccountID;
    snapshot.isSigningIn = library.isSigningInToChatGPT;
    snapshot.isLoadingModels = library.isLoadingSubscriptionModels;
    snapshot.message = library.chatGPTMessage;
    snapshot.error = library.chatGPTError;
    snapshot.tokenStored = model.modelEditor().state().configuredCredentialKinds.contains(
        SharedCredentialKind::chatGPTSubscriptionToken());
    return snapshot;
}

ModelLibraryRefreshState AppModelModelSettingsOperations::libraryRefreshState(AppModel& model) {
    const auto& library = model.modelLibrary().state();
    // Filled by position, so the order here must match the field order of
    // ModelLibraryRefreshState: the flag, the message, then the error.
    return {library.isUpdatingModelLibrary, library.modelLibraryMessage, library.modelLibraryError};
}

AppModelModelSettingsOperations::AppModelModelSettingsOperations(AppModel& model)
    : m_model(&model) {}

// Copies out of the live state, so later changes show only in a new snapshot. ChatGPT accounts are
// not part of it; editorContext delivers those.
ModelSettingsSnapshot AppModelModelSettingsOperations::snapshot(AppModel& model) {
    auto& live = model;
    const auto& editor = live.modelEditor().state();
    const auto& store = live.workflowStore().state();
    ModelSettingsSnapshot snapshot;
    snapshot.profiles = editor.llmProfiles;
    for (const auto& profile : editor.llmProfiles) {
        // Keyed by profile id, so two profiles sharing an id would leave one entry, the later
        // one's text.
        snapshot.readiness[profile.id] = live.modelConnectionTests().modelReadinessText(profile);
    }
    snapshot.selectedWorkflowID = store.selectedWorkflowID;
    snapshot.workflowName = store.workflowName;
    snapshot.isSavingModelConfiguration = editor.isSavingModelConfiguration;
    snapshot.cloudPool = live.cloudPool().state();
    snapshot.library = libraryRefreshState(live);
    return snapshot;
}

void AppModelModelSettingsOperations::reorderModelProfile(const LLMProfile& profile, int offset, Done done) {
    auto task = modelSettingsReorder(m_model, profile, offset, std::move(done));
    static_cast<void>(task);
}

void AppModelModelSettingsOperations::deleteModelProfile(const LLMProfile& profile, Done done) {
    auto task = modelSettingsDelete(m_model, profile, std::move(done));
    static_cast<void>(task);
}

// Asks the editor first and falls back to the provider's own default once the AppModel is gone.
std::string AppModelModelSettingsOperations::defaultBaseURL(const LLMProvider& provider) const {
    return m_model ? m_model->modelEditor().defaultBaseURL(provider) : provider.defaultBaseURL();
}

// Without an AppModel the copied fields keep their initial values, but `defaultBaseURL` is still
// set, so it can be called either way.
ModelEditorContext AppModelModelSettingsOperations::editorContext() const {
    ModelEditorContext context;
    QPointer<AppModel> model = m_model;
    if (model) {
        context.configuredCredentialKinds = model->modelEditor().state().configuredCredentialKinds;
        context.subscriptionModels = model->modelLibrary().state().subscriptionModels;
        context.credentialRevisions = model->modelEditor().state().modelCredentialRevisions;
        context.chatGPT = chatGPTSnapshot(*model);
    }
    // Captures the guarded pointer rather than `this`, so the context may outlive this object. The
    // pointer is tested on each call, not just when the context is made.
    context.defaultBaseURL = [model](const LLMProvider& provider) {
        return model ? model->modelEditor().defaultBaseURL(provider) : provider.defaultBaseURL();
    };
    return context;
}

std::optional<ModelConnectionCheck>
AppModelModelSettingsOperations::currentConnectionCheck(const LLMProfile& profile) const {
    return m_model ? m_model->modelConnectionTests().currentConnectionCheck(profile) : std::nullopt;
}

// Without an AppModel this gives a default-constructed signature, so the result alone does not
// show that the model was missing.
ModelConnectionSignature
AppModelModelSettingsOperations::connectionSignature(const LLMProfile& profile) const {
    return m_model ? m_model->modelConnectionTests().modelConnectionSignature(profile)
                   : ModelConnectionSignature{};
}

void AppModelModelSettingsOperations::testModelDraft(const LLMProfile& draft, const std::string& credential,
                                                     Done done) {
    auto task = modelSettingsTest(m_model, draft, credential, std::move(done));
    static_cast<void>(task);
}

void AppModelModelSettingsOperations::saveModelDraft(const LLMProfile& draft, const std::string& credential,
                                                     Saved saved) {
    auto task = modelSettingsSave(m_model, draft, credential, std::move(saved));
    static_cast<void>(task);
}

void AppModelModelSettingsOperations::recordConnectionCheck(const std::string& profileID,
                                                            const ModelConnectionCheck& check) {
    // With the AppModel gone the check is dropped silently, as there is no callback to report
    // through.
    if (m_model) {
        m_model->modelConnectionTests().recordModelConnectionCheck(profileID, check);
    }
}

void AppModelModelSettingsOperations::clearModelCredential(const LLMProvider& provider, Done done) {
    auto task = modelSettingsClearKey(m_model, provider, std::move(done));
    static_cast<void>(task);
}

// The sheet's account actions leave the main window's model editor alone
// (`updateEditor` false), so their failures stay in the account texts.
void AppModelModelSettingsOperations::signInToChatGPT(std::optional<std::string> clientID) {
    // The closure owns the client id and is kept in the coroutine's frame, so the id stays valid
    // while the sign-in is running.
    modelSettingsStart(m_model, [clientID = std::move(clientID)](AppModel& model) {
        return model.chatGPTAccounts().signInToChatGPT(clientID, false);
    });
}

// Looks the id up in the current account list and starts the first match; an unknown id does
// nothing.
void AppModelModelSettingsOperations::selectChatGPTAccount(const std::string& accountID) {
    if (!m_model) {
        return;
    }
    for (const auto& account : m_model->modelLibrary().state().chatGPTAccounts) {
        if (account.id == accountID) {
            // Copies the account, because the operation starts at once and could change the list
            // it came from. The return below also ends the loop before that list is read again.
            modelSettingsStart(m_model, [account](AppModel& model) {
                return model.chatGPTAccounts().selectChatGPTAccount(account, false);
            });
            return;
        }
    }
}

void AppModelModelSettingsOperations::signOutOfChatGPT() {
    modelSettingsStart(m_model, [](AppModel& model) { return model.chatGPTAccounts().signOutOfChatGPT(); });
}

void AppModelModelSettingsOperations::refreshSubscriptionModels() {
    modelSettingsStart(
        m_model, [](AppModel& model) { return model.chatGPTAccounts().refreshSubscriptionModels(false); });
}

void AppModelModelSettingsOperations::cancelChatGPTSignIn() {
    if (m_model) {
        m_model->chatGPTAccounts().cancelChatGPTSignIn();
    }
}

// `done` runs after the restore has finished, not when it has merely started.
void AppModelModelSettingsOperations::restoreChatGPTAccounts(std::function<void()> done) {
    modelSettingsStart(
        m_model, [](AppModel& model) { return model.chatGPTAccounts().restoreChatGPTAccounts(); },
        std::move(done));
}

void AppModelModelSettingsOperations::loadCloudPool() {
    modelSettingsStart(m_model, [](AppModel& model) { return model.cloudModelPool().refreshCloudPool(); });
}

void AppModelModelSettingsOperations::refreshModelLibrary() {
    modelSettingsStart(m_model, [](AppModel& model) { return model.cloudModelPool().refreshModelLibrary(); });
}

void AppModelModelSettingsOperations::openURL(const QUrl& url) {
    // Needs both the AppModel and a desktop service; with either one absent the link is ignored.
    if (m_model && m_model->context().environment().desktop) {
        m_model->context().environment().desktop->openURL(url);
    }
}

} // namespace vellicor
