/*
 * Connects the guide's model step to the live application state in both directions. The snapshot
 * function gathers what the step draws, and the other methods turn its input into calls on the
 * model editor, profile chain, account, credential and settings concerns. Plain edits run directly
 * behind a check that the model still exists, whereas coroutine operations go through one shared
 * starter that makes this check itself. The methods return no result, so the effect of an action
 * is seen by taking another snapshot.
 */
#include "Views/Onboarding/AppModelOnboardingModelStepOperations.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/ModelTemperatureGuidance.h"
#include "State/AppModel.h"
#include "State/DesktopServices.h"
#include "Views/Models/AppModelModelSettingsOperations.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace vellicor {

namespace {

// Takes both parameters by value so that they are kept in the coroutine frame. The operation's
// captures, such as a client ID or an account, therefore stay alive while the task it returned is
// awaited. The pointer is checked once, before the operation starts.
QCoro::Task<> onboardingModelRun(QPointer<AppModel> model,
                                 std::function<QCoro::Task<>(AppModel&)> operation) {
    if (model) {
        co_await operation(*model);
    }
}

// Starts an operation without waiting for it. A QCoro task begins running when it is called and
// goes on after its handle is dropped, so discarding the task does not cancel the work. Callers
// may pass a null model, since the run then ends without calling the operation.
void onboardingModelStart(QPointer<AppModel> model, std::function<QCoro::Task<>(AppModel&)> operation) {
    auto task = onboardingModelRun(std::move(model), std::move(operation));
    static_cast<void>(task);
}

// Empties the address and saves the workflow at once, without completing the guide.
QCoro::Task<> onboardingDeleteUnpaywall(QPointer<AppModel> model) {
    if (!model) {
        co_return;
    }
    // The address is emptied before the save begins, so the save works on a state that no longer
    // holds it.
    model->applicationSettings().update(
        [](ApplicationSettingsState& fields) { fields.unpaywallEmail.clear(); });
    co_await model->workflowPersist().saveCurrentWorkflow(false);
}

// The values go in by position: purpose match, first, last. Keep this order, as swapping two of
// them would still compile.
OnboardingChainPosition onboardingPosition(const DerivedState& derived, LLMProfilePurpose purpose) {
    return {derived.selectedLLMProfileMatchesPurpose(purpose), derived.selectedLLMProfileIsFirst(purpose),
            derived.selectedLLMProfileIsLast(purpose)};
}

} // namespace

AppModelOnboardingModelStepOperations::AppModelOnboardingModelStepOperations(AppModel& model)
    : m_model(&model) {}

// Mixes raw editor fields with values computed by the derived state, all read in one call so that
// they describe the same moment. The library and account parts come from the model page's own
// helpers, which keeps both screens on the same source.
OnboardingModelStepSnapshot AppModelOnboardingModelStepOperations::snapshot(AppModel& model) {
    const auto& derived = model.derived();
    const auto& editor = model.modelEditor().state();
    OnboardingModelStepSnapshot snapshot;
    snapshot.library = AppModelModelSettingsOperations::libraryRefreshState(model);
    snapshot.connection.selectedProvider = editor.selectedProvider;
    snapshot.connection.selectableProviders = model.chatGPTAccounts().selectableProviders();
    snapshot.connection.chatGPT = AppModelModelSettingsOperations::chatGPTSnapshot(model);
    snapshot.abstractProfiles = derived.abstractLLMProfilesForDisplay();
    snapshot.fullTextProfiles = derived.fullTextLLMProfilesForDisplay();
    snapshot.selectedProfileID = editor.selectedLLMProfileID;
    snapshot.profileCount = derived.llmProfilesForDisplay().size();
    snapshot.abstractPosition = onboardingPosition(derived, LLMProfilePurpose::abstractAnalysis);
    snapshot.fullTextPosition = onboardingPosition(derived, LLMProfilePurpose::fullTextAnalysis);
    snapshot.settingsDescription = derived.selectedLLMProfileSettingsDescription();
    snapshot.availableModels = derived.availableModels();
    snapshot.selectedCatalogModelID = editor.selectedCatalogModelID;
    snapshot.useAdvancedModelSettings = editor.useAdvancedModelSettings;
    snapshot.customModelName = editor.customModelName;
    snapshot.baseURL = editor.baseURL;
    snapshot.modelTemperature = editor.modelTemperature;
    snapshot.apiKeyDraft = editor.apiKeyDraft;
    // Looks up the kind that belongs to the selected provider, so choosing another provider can
    // change the answer without any credential being stored or removed.
    snapshot.credentialStored =
        editor.configuredCredentialKinds.contains(editor.selectedProvider.credentialKind());
    snapshot.allowsAdvancedModelSettings = editor.selectedProviderAllowsAdvancedModelSettings();
    snapshot.credentialStatusText = derived.providerCredentialStatusText();
    snapshot.effectiveModelName = model.modelEditor().effectiveModelName();
    snapshot.isTestingConnection = editor.isTestingConnection;
    snapshot.unpaywallEmail = model.applicationSettings().state().unpaywallEmail;
    snapshot.unpaywallStatusText = derived.unpaywallEmailSaveStatusText();
    snapshot.unpaywallSaved = derived.unpaywallEmailSaveStatusIsSaved();
    snapshot.canDeleteUnpaywallEmail = derived.canDeleteUnpaywallEmail();
    snapshot.isSaving = model.workflowStore().state().isSaving;
    return snapshot;
}

void AppModelOnboardingModelStepOperations::refreshModelLibrary() {
    onboardingModelStart(m_model,
                         [](AppModel& model) { return model.cloudModelPool().refreshModelLibrary(); });
}

void AppModelOnboardingModelStepOperations::selectConnectionType(bool subscription) {
    if (m_model) {
        m_model->chatGPTAccounts().selectConnectionType(subscription);
    }
}

void AppModelOnboardingModelStepOperations::selectProvider(const std::string& providerID) {
    if (m_model) {
        m_model->modelEditor().selectProvider(LLMProvider{providerID});
    }
}

// The client ID is moved into the lambda because the sign-in can outlast this call. An absent ID
// is handed on as it is.
void AppModelOnboardingModelStepOperations::signInToChatGPT(std::optional<std::string> clientID) {
    onboardingModelStart(m_model, [clientID = std::move(clientID)](AppModel& model) {
        return model.chatGPTAccounts().signInToChatGPT(clientID, true);
    });
}

// Turns the id from the view back into the full account that the selection call needs. An id that
// is not in the current list, for example one from an outdated view, changes nothing.
void AppModelOnboardingModelStepOperations::selectChatGPTAccount(const std::string& accountID) {
    if (!m_model) {
        return;
    }
    for (const auto& account : m_model->modelLibrary().state().chatGPTAccounts) {
        if (account.id == accountID) {
            // Captures a copy of the account, since the list it was found in may change while the
            // selection is still running.
            onboardingModelStart(m_model, [account](AppModel& model) {
                return model.chatGPTAccounts().selectChatGPTAccount(account, true);
            });
            return;
        }
    }
}

void AppModelOnboardingModelStepOperations::cancelChatGPTSignIn() {
    if (m_model) {
        m_model->chatGPTAccounts().cancelChatGPTSignIn();
    }
}

void AppModelOnboardingModelStepOperations::signOutOfChatGPT() {
    onboardingModelStart(m_model, [](AppModel& model) { return model.chatGPTAccounts().signOutOfChatGPT(); });
}

void AppModelOnboardingModelStepOperations::refreshSubscriptionModels() {
    onboardingModelStart(
        m_model, [](AppModel& model) { return model.chatGPTAccounts().refreshSubscriptionModels(true); });
}

void AppModelOnboardingModelStepOperations::openURL(const QUrl& url) {
    // The desktop service is optional; without one the request is dropped.
    if (m_model && m_model->context().environment().desktop) {
        m_model->context().environment().desktop->openURL(url);
    }
}

void AppModelOnboardingModelStepOperations::selectCatalogModel(const std::string& modelID) {
    if (m_model) {
        m_model->modelEditor().selectCatalogModel(modelID);
    }
}

void AppModelOnboardingModelStepOperations::setUseCustomModelSettings(bool enabled) {
    if (m_model) {
        m_model->modelEditor().setUseCustomModelSettings(enabled);
    }
}

void AppModelOnboardingModelStepOperations::setCustomModelName(const std::string& name) {
    if (!m_model) {
        return;
    }
    // The name is written first so that the temperature sync below works with the new model name
    // and not the previous one.
    m_model->modelEditor().update([&](ModelEditorState& fields) { fields.customModelName = name; });
    m_model->modelEditor().syncTemperatureForCurrentModel(false);
}

void AppModelOnboardingModelStepOperations::setBaseURL(const std::string& baseURL) {
    if (m_model) {
        m_model->modelEditor().update([&](ModelEditorState& fields) { fields.baseURL = baseURL; });
    }
}

// Stores the value as given; no range is enforced at this point.
void AppModelOnboardingModelStepOperations::setModelTemperature(double temperature) {
    if (m_model) {
        m_model->modelEditor().update(
            [&](ModelEditorState& fields) { fields.modelTemperature = temperature; });
    }
}

void AppModelOnboardingModelStepOperations::restoreRecommendedTemperature() {
    if (!m_model) {
        return;
    }
    auto& editor = m_model->modelEditor();
    // The recommendation depends on both the provider and the effective model name, so it is
    // looked up from the current state on each call. It is read before the update, which then
    // replaces whatever temperature the user had set.
    const auto guidance =
        LLMModelTuning::guidance(editor.state().selectedProvider, editor.effectiveModelName());
    editor.update([&](ModelEditorState& fields) { fields.modelTemperature = guidance.recommendedValue; });
}

// Changes the draft in the editor state and nothing else; storing the credential is a separate
// step, started by updateProviderCredential.
void AppModelOnboardingModelStepOperations::setAPIKeyDraft(const std::string& draft) {
    if (m_model) {
        m_model->modelEditor().update([&](ModelEditorState& fields) { fields.apiKeyDraft = draft; });
    }
}

void AppModelOnboardingModelStepOperations::updateProviderCredential() {
    onboardingModelStart(
        m_model, [](AppModel& model) { return model.storedCredentials().updateProviderCredential(); });
}

void AppModelOnboardingModelStepOperations::clearProviderCredential() {
    onboardingModelStart(m_model,
                         [](AppModel& model) { return model.storedCredentials().clearProviderCredential(); });
}

void AppModelOnboardingModelStepOperations::testConnection() {
    onboardingModelStart(m_model,
                         [](AppModel& model) { return model.modelConnectionTests().testConnection(); });
}

void AppModelOnboardingModelStepOperations::addLLMProfile(LLMProfilePurpose purpose) {
    if (m_model) {
        m_model->modelProfileChain().addLLMProfile(purpose);
    }
}

void AppModelOnboardingModelStepOperations::selectLLMProfile(const std::string& profileID) {
    if (m_model) {
        m_model->modelProfileChain().selectLLMProfile(profileID);
    }
}

// No profile id is passed, so the selection in the state decides what moves. To move or remove
// another profile, call selectLLMProfile first.
void AppModelOnboardingModelStepOperations::moveSelectedLLMProfile(int offset) {
    if (m_model) {
        m_model->modelProfileChain().moveSelectedLLMProfile(offset);
    }
}

void AppModelOnboardingModelStepOperations::removeSelectedLLMProfile() {
    if (m_model) {
        m_model->modelProfileChain().removeSelectedLLMProfile();
    }
}

// Edits the state without starting a save, unlike deleteUnpaywallEmail, which saves right after
// clearing.
void AppModelOnboardingModelStepOperations::setUnpaywallEmail(const std::string& email) {
    if (m_model) {
        m_model->applicationSettings().update(
            [&](ApplicationSettingsState& fields) { fields.unpaywallEmail = email; });
    }
}

void AppModelOnboardingModelStepOperations::deleteUnpaywallEmail() {
    // While a save is running the request is ignored as a whole: the address is not cleared
    // either, so the state does not lose it without a save of its own.
    if (!m_model || m_model->workflowStore().state().isSaving) {
        return;
    }
    auto task = onboardingDeleteUnpaywall(m_model);
    static_cast<void>(task);
}

} // namespace vellicor
