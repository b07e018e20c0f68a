#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/LLMProvider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace vellicor {

class ModelEditorConcern;
class StateContext;

// The selected workflow's profile chain as the model editor holds it: a copy
// in memory that the editor's fields fold into, normalised by purpose and
// priority, stored with the workflow's save. Its fields live on
// ModelEditorConcern. Owned by AppModel; main thread only.
class ModelProfileChain {
public:
    ModelProfileChain(StateContext& context, ModelEditorConcern& editor);
    ModelProfileChain(const ModelProfileChain&) = delete;
    ModelProfileChain& operator=(const ModelProfileChain&) = delete;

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
    // purpose (a move past either end stops at that end) and that purpose
    // renumbered from 0; nothing when the profile is absent or stays where it
    // is. Serves the editor's move and the models page's reorder alike.
    static std::optional<std::vector<LLMProfile>> movedProfileChain(const std::vector<LLMProfile>& chain,
                                                                    const std::string& profileID, int offset);

private:
    std::optional<std::string> selectedWorkflowID() const;

    StateContext& m_context;
    ModelEditorConcern& m_editor;
};

} // namespace vellicor
