#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/LLMProvider.h"
#include "Domain/ModelConnectionCheck.h"
#include "Domain/ModelConnectionSignature.h"
#include "Domain/ProviderModelOption.h"
#include "Domain/SharedCredentialKind.h"
#include "State/ModelConcern.h"
#include "State/ModelEditorState.h"

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class LoadedDataConcern;
class ModelLibraryConcern;
class WorkflowAutosave;

// The model profile editor: the fields of the profile being edited, the
// selected workflow's profile chain it folds into, the connection tests and
// the profile drafts the models page saves at once. Main thread only.
//
// The editor (ModelEditor.cpp) keeps its fields consistent when the provider,
// the model or the custom-settings switch changes. The chain
// (ModelProfileChain.cpp) is a copy in memory, stored with the workflow's
// save. The drafts (ModelProfileDrafts.cpp) store the whole chain at once.
// The tests and readiness words live in ModelConnectionTests.cpp.
class ModelEditorConcern final : public ModelConcern<ModelEditorState> {
public:
    // The library concern supplies the subscription's models and active
    // account, the loaded data the configuration a direct save updates, the
    // autosave the pending workflow save flushed before a direct save.
    ModelEditorConcern(StateContext& context, ModelEditorState initial, ModelLibraryConcern& library,
                       LoadedDataConcern& loadedData, WorkflowAutosave& autosave);

    // The editor a new state starts with: the provider "deepseek", its first
    // model (none when it has none) as both the chosen and the custom model,
    // its default address, temperature 0.2. Read from the library the
    // process-wide registry holds at the moment of the call.
    static ModelEditorState initialState();

    // --- The editor's fields ------------------------------------------------------------
    void selectProvider(const LLMProvider& provider);
    void selectCatalogModel(const std::string& modelID);
    void setUseCustomModelSettings(bool enabled);
    // A model with a fixed temperature always takes it; otherwise the
    // recommended value when `resetToRecommended`, else nothing changes.
    void syncTemperatureForCurrentModel(bool resetToRecommended);

    std::string effectiveModelName() const;
    double effectiveTemperature() const;
    std::optional<std::string> normalizedBaseURL() const;
    // The cloud route's address is the companion cloud service's when the
    // deployment has one.
    std::string defaultBaseURL(const LLMProvider& provider) const;
    bool providerIsRunnable(const LLMProvider& provider) const;
    // Two decimals at most, trailing zeros dropped: 0.125 reads "0.13".
    static std::string formattedTemperature(double temperature);

    // The models the editor offers: the subscription's for the ChatGPT
    // route, the one automatic model for the cloud route, else the library's.
    std::vector<ProviderModelOption> modelList(const LLMProvider& provider) const;
    // As modelList without the subscription's models.
    static std::vector<ProviderModelOption> providerCatalog(const LLMProvider& provider);

    // --- The profile chain ------------------------------------------------------------
    // "shared." + the provider's credential kind.
    static std::string defaultCredentialReference(const LLMProvider& provider);
    LLMProfile defaultProfile(const LLMProvider& provider, const std::string& workflowID,
                              LLMProfilePurpose purpose, std::int64_t priority) const;
    // Abstract profiles before full-text ones, each purpose numbered from 0
    // in priority order (ties keep their order), bound to the workflow, a
    // blank key reference filled in. A profile keeps its enabled state. An
    // empty chain becomes one "deepseek" abstract profile.
    std::vector<LLMProfile> normalizedProfileChain(std::vector<LLMProfile> chain,
                                                   const std::string& workflowID) const;
    static std::optional<std::string> resolvedSelectedLLMProfileID(const std::vector<LLMProfile>& chain,
                                                                   const std::optional<std::string>& current);
    std::optional<LLMProfile> selectedEditableLLMProfile(const std::vector<LLMProfile>& chain) const;
    // The editor folded into `existing`, which keeps its enabled state. A
    // profile moved to another provider takes that provider's key
    // reference, never keeps the old one.
    LLMProfile editedLLMProfile(const std::string& workflowID, const LLMProfile& existing) const;
    std::vector<LLMProfile> previewLLMProfiles(const std::string& workflowID) const;
    void applyProfileToEditor(const LLMProfile& profile);
    void selectLLMProfile(const std::string& profileID);
    void addLLMProfile(LLMProfilePurpose purpose);
    void removeSelectedLLMProfile();
    void moveSelectedLLMProfile(int offset);
    // The chain the workflow's save stores. Throws the database's error when
    // the credential record cannot be read.
    QCoro::Task<std::vector<LLMProfile>> buildLLMProfilesForSave(std::string workflowID);

    // The chain with profile `profileID` moved `offset` places within its
    // purpose and that purpose renumbered from 0; nothing when the profile is
    // absent or the place lies outside its purpose. Serves the editor's
    // move and the models page's reorder alike.
    static std::optional<std::vector<LLMProfile>> movedProfileChain(const std::vector<LLMProfile>& chain,
                                                                    const std::string& profileID, int offset);

    // --- Credentials --------------------------------------------------------------------
    // Makes every recorded connection test of the kind stale.
    void invalidateModelConnections(const SharedCredentialKind& kind);

    // --- Connection tests and readiness -------------------------------------------------
    // Tests the editor's fields; the outcome goes to the banners.
    QCoro::Task<> testConnection();
    // Tests a draft of the profile sheet; throws its failure. Changes nothing.
    QCoro::Task<> testModelDraft(LLMProfile draft, std::string credential);
    ModelConnectionSignature modelConnectionSignature(const LLMProfile& profile) const;
    std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile& profile) const;
    std::string modelReadinessText(const LLMProfile& profile) const;
    // What the profile sheet keeps of a test when it saves the tested draft.
    void recordModelConnectionCheck(const std::string& profileID, ModelConnectionCheck check);

    // --- Profile drafts -----------------------------------------------------------------
    // Why a key must not go to `address`: plain http towards anything but
    // this machine would carry it in the clear. Nothing for any other address.
    static std::optional<std::string> insecureBaseURLRefusal(const std::string& address);
    // Throws AppError::configuration with the first rule the draft breaks.
    void validateModelDraft(const LLMProfile& draft, const std::string& credential) const;
    // Stores the credential (when typed) and the chain with the draft in it;
    // returns the draft as it now stands in the chain.
    QCoro::Task<LLMProfile> saveModelDraft(LLMProfile draft, std::string credential);
    QCoro::Task<> reorderModelProfile(LLMProfile profile, int offset);
    QCoro::Task<> deleteModelProfile(LLMProfile profile);

private:
    std::optional<std::string> selectedWorkflowID() const;
    // Takes a stored chain into the state when its workflow is still the
    // selected one, and loads the profile to select into the editor.
    void applySavedModelProfiles(const std::vector<LLMProfile>& chain, const std::string& workflowID,
                                 const std::optional<std::string>& selectedID);
    // Stores the chain of a workflow; blocks on the pool.
    QCoro::Task<> storeModelProfiles(std::vector<LLMProfile> chain, std::string workflowID);

    ModelLibraryConcern& m_library;
    LoadedDataConcern& m_loadedData;
    WorkflowAutosave& m_autosave;
};

} // namespace vellicor
