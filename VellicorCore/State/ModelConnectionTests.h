#pragma once

#include "Domain/LLMProfile.h"
#include "Domain/ModelConnectionCheck.h"
#include "Domain/ModelConnectionSignature.h"

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class ModelEditorConcern;
class ModelLibraryConcern;
class ModelProfileChain;
class ModelProfileDrafts;
class StateContext;

// Connection tests of model profiles and the readiness word each profile
// shows: the editor's own test (reported in the banners), a profile sheet's
// draft test (thrown), and the recorded checks that hold while their
// signature does. The recorded checks live on ModelEditorConcern. Owned by
// AppModel; main thread only.
class ModelConnectionTests {
public:
    // The library supplies the subscription's active account, the drafts the
    // rules a sheet's draft is checked by before it is tested.
    ModelConnectionTests(StateContext& context, ModelEditorConcern& editor, ModelProfileChain& chain,
                         ModelProfileDrafts& drafts, ModelLibraryConcern& library);
    ModelConnectionTests(const ModelConnectionTests&) = delete;
    ModelConnectionTests& operator=(const ModelConnectionTests&) = delete;

    // Tests the editor's fields; the outcome goes to the banners.
    QCoro::Task<> testConnection();
    // Tests a draft of the profile sheet; throws its failure. Changes nothing.
    QCoro::Task<> testModelDraft(LLMProfile draft, std::string credential);
    ModelConnectionSignature modelConnectionSignature(const LLMProfile& profile) const;
    std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile& profile) const;
    std::string modelReadinessText(const LLMProfile& profile) const;
    // What the profile sheet keeps of a test when it saves the tested draft.
    void recordModelConnectionCheck(const std::string& profileID, ModelConnectionCheck check);

private:
    // Refuses an insecure address, finds the key (typed, else stored) and
    // sends the test request.
    QCoro::Task<> sendConnectionTest(LLMProfile profile);

    StateContext& m_context;
    ModelEditorConcern& m_editor;
    ModelProfileChain& m_chain;
    ModelProfileDrafts& m_drafts;
    ModelLibraryConcern& m_library;
};

} // namespace vellicor
