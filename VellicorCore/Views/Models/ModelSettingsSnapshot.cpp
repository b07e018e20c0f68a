/*
 * Copies values out of the live state into the plain structs that the model screens read, one
 * static builder per struct. The page snapshot is gathered from several concerns of the
 * application model in one call, while the profile editor's context nests the account snapshot
 * built here. Nothing is written back and no change is followed, so a screen needs a new snapshot
 * after the state changes.
 */
#include "State/AppModel.h"
#include "Views/Models/ModelConnectionState.h"
#include "Views/Models/ModelProfileEditorPresenter.h"
#include "Views/Models/ModelSettingsPresenter.h"

namespace vellicor {

ModelLibraryRefreshState ModelLibraryRefreshState::of(const ModelLibraryState& library) {
    return {library.isUpdatingModelLibrary, library.modelLibraryMessage, library.modelLibraryError};
}

ChatGPTAccountsSnapshot ChatGPTAccountsSnapshot::of(const ModelLibraryState& library,
                                                    const ModelEditorState& editor) {
    ChatGPTAccountsSnapshot snapshot;
    snapshot.accounts = library.chatGPTAccounts;
    snapshot.activeAccountID = library.activeChatGPTAccountID;
    snapshot.isSigningIn = library.isSigningInToChatGPT;
    snapshot.isLoadingModels = library.isLoadingSubscriptionModels;
    snapshot.message = library.chatGPTMessage;
    snapshot.error = library.chatGPTError;
    // Tells only whether a credential of this kind is configured; the token itself stays out of
    // the snapshot.
    snapshot.tokenStored =
        editor.configuredCredentialKinds.contains(SharedCredentialKind::chatGPTSubscriptionToken());
    return snapshot;
}

ModelEditorContext ModelEditorContext::of(const ModelEditorConcern& editor,
                                          const ModelLibraryConcern& library) {
    ModelEditorContext context;
    context.configuredCredentialKinds = editor.state().configuredCredentialKinds;
    context.subscriptionModels = library.state().subscriptionModels;
    context.credentialRevisions = editor.state().modelCredentialRevisions;
    context.chatGPT = ChatGPTAccountsSnapshot::of(library.state(), editor.state());
    // The lambda keeps a reference to the editor concern, so the context must not be used after
    // that concern is destroyed.
    context.defaultBaseURL = [&editor](const LLMProvider& provider) {
        return editor.defaultBaseURL(provider);
    };
    return context;
}

ModelSettingsSnapshot ModelSettingsSnapshot::of(AppModel& model) {
    const auto& editor = model.modelEditor().state();
    const auto& store = model.workflowStore().state();
    ModelSettingsSnapshot snapshot;
    snapshot.profiles = editor.llmProfiles;
    // Readiness is worked out per profile and keyed by id, the form in which the presenter takes
    // it. Two profiles with the same id would share one entry, holding the later one's word.
    for (const auto& profile : editor.llmProfiles) {
        snapshot.readiness[profile.id] = model.modelConnectionTests().modelReadinessText(profile);
    }
    snapshot.selectedWorkflowID = store.selectedWorkflowID;
    snapshot.workflowName = store.workflowName;
    snapshot.isSavingModelConfiguration = editor.isSavingModelConfiguration;
    snapshot.cloudPool = model.cloudPool().state();
    snapshot.library = ModelLibraryRefreshState::of(model.modelLibrary().state());
    return snapshot;
}

} // namespace vellicor
