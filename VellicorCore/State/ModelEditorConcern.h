#pragma once

#include "Domain/LLMProvider.h"
#include "Domain/ProviderModelOption.h"
#include "Domain/SharedCredentialKind.h"
#include "State/ModelConcern.h"
#include "State/ModelEditorState.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {

class ModelLibraryConcern;

// The model profile editor: the published fields of the model page (the
// profile being edited, the selected workflow's chain, credentials, recorded
// connection tests) and the field operations that keep the editor consistent
// when the provider, the model or the custom-settings switch changes. The
// chain (ModelProfileChain), the connection tests (ModelConnectionTests) and
// the profile drafts (ModelProfileDrafts) stand beside it and change its
// fields through `update`. Main thread only.
class ModelEditorConcern final : public ModelConcern<ModelEditorState> {
public:
    // Starts from initialState(); the library concern supplies the
    // subscription's models.
    ModelEditorConcern(StateContext& context, ModelLibraryConcern& library);

    // The editor a new state starts with: the provider "deepseek", its first
    // model (none when it has none) as both the chosen and the custom model,
    // its default address, temperature 0.2. Read from the library the
    // process-wide registry holds at the moment of the call.
    static ModelEditorState initialState();

    // --- The editor's fields ------------------------------------------------------------
    void selectProvider(const LLMProvider& provider);
    // Called at the end of every provider change: the report modules the new
    // provider cannot run are switched off (set by the state that owns the
    // report structures; nothing when unset).
    void setProviderChangeFollowUp(std::function<void()> followUp) {
        m_providerChangeFollowUp = std::move(followUp);
    }
    void selectCatalogModel(const std::string& modelID);
    void setUseCustomModelSettings(bool enabled);
    // A model with a fixed temperature always takes it; otherwise the
    // recommended value when `resetToRecommended`, else nothing changes.
    void syncTemperatureForCurrentModel(bool resetToRecommended);
    // A typed custom model name; a model whose guidance fixes the
    // temperature takes that value.
    void setCustomModelName(const std::string& name);
    // The recommended temperature of the current model's guidance.
    void restoreRecommendedTemperature();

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

    // --- Credentials --------------------------------------------------------------------
    // Makes every recorded connection test of the kind stale.
    void invalidateModelConnections(const SharedCredentialKind& kind);

private:
    ModelLibraryConcern& m_library;
    std::function<void()> m_providerChangeFollowUp;
};

} // namespace vellicor
