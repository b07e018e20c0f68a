#pragma once

#include "Domain/LLMProfile.h"

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class LoadedDataConcern;
class ModelEditorConcern;
class ModelProfileChain;
class StateContext;
class WorkflowAutosave;

// The models page's direct changes to the selected workflow's profile chain:
// a profile sheet's draft checked and saved with its key, a profile moved or
// deleted. Each stores the whole chain at once, after the pending workflow
// autosave, one at a time. Owned by AppModel; main thread only.
class ModelProfileDrafts {
public:
    // The loaded data holds the configuration a direct save updates, the
    // autosave the pending workflow save flushed before one.
    ModelProfileDrafts(StateContext& context, ModelEditorConcern& editor, ModelProfileChain& chain,
                       LoadedDataConcern& loadedData, WorkflowAutosave& autosave);
    ModelProfileDrafts(const ModelProfileDrafts&) = delete;
    ModelProfileDrafts& operator=(const ModelProfileDrafts&) = delete;

    // Why a key must not go to `address`: plain http towards anything but
    // this machine (by `ModelLibraryDocument::mayReceiveCredential`, the
    // requests' own rule) would carry it in the clear. Nothing for any other address.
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

    StateContext& m_context;
    ModelEditorConcern& m_editor;
    ModelProfileChain& m_chain;
    LoadedDataConcern& m_loadedData;
    WorkflowAutosave& m_autosave;
};

} // namespace vellicor
