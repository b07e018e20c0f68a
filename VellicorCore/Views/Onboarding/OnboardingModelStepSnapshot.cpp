/*
 * Gathers the model step's values from the application model into one snapshot, in a single pass.
 * Editor fields, derived lists and texts, the account state and the save flag are copied side by
 * side, and no wording for the cards is composed here.
 */
#include "State/AppModel.h"
#include "Views/Onboarding/OnboardingModelStepPresenter.h"

namespace vellicor {

namespace {

// Both purposes are asked about the same selected profile. The results fill the struct by
// position, so their order must stay that of its fields.
OnboardingChainPosition onboardingPosition(const DerivedState& derived, LLMProfilePurpose purpose) {
    return {derived.selectedLLMProfileMatchesPurpose(purpose), derived.selectedLLMProfileIsFirst(purpose),
            derived.selectedLLMProfileIsLast(purpose)};
}

} // namespace

// The references taken here serve only for this call. The snapshot shows the state at the moment
// of the call, so a later edit needs a new one.
OnboardingModelStepSnapshot OnboardingModelStepSnapshot::of(AppModel& model) {
    const auto& derived = model.derived();
    const auto& editor = model.modelEditor().state();
    const auto& library = model.modelLibrary().state();
    OnboardingModelStepSnapshot snapshot;
    snapshot.library = ModelLibraryRefreshState::of(library);
    snapshot.connection.selectedProvider = editor.selectedProvider;
    snapshot.connection.selectableProviders = model.chatGPTAccounts().selectableProviders();
    snapshot.connection.chatGPT = ChatGPTAccountsSnapshot::of(library, editor);
    snapshot.abstractProfiles = derived.abstractLLMProfilesForDisplay();
    snapshot.fullTextProfiles = derived.fullTextLLMProfilesForDisplay();
    snapshot.selectedProfileID = editor.selectedLLMProfileID;
    // Counts the combined list, not the chain of one purpose.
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
    // Keeps only the answer for the provider selected now, not the set of stored kinds. After a
    // change of provider the flag says nothing about the new one.
    snapshot.credentialStored =
        editor.configuredCredentialKinds.contains(editor.selectedProvider.credentialKind());
    snapshot.allowsAdvancedModelSettings = editor.selectedProviderAllowsAdvancedModelSettings();
    snapshot.credentialStatusText = derived.providerCredentialStatusText();
    // The effective name is asked of the concern itself, while the neighbouring editor fields come
    // from its state.
    snapshot.effectiveModelName = model.modelEditor().effectiveModelName();
    snapshot.isTestingConnection = editor.isTestingConnection;
    snapshot.unpaywallEmail = model.applicationSettings().state().unpaywallEmail;
    snapshot.unpaywallStatusText = derived.unpaywallEmailSaveStatusText();
    snapshot.unpaywallSaved = derived.unpaywallEmailSaveStatusIsSaved();
    snapshot.canDeleteUnpaywallEmail = derived.canDeleteUnpaywallEmail();
    snapshot.isSaving = model.workflowStore().state().isSaving;
    return snapshot;
}

} // namespace vellicor
