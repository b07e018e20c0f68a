/*
 * Keeps the editor's provider, model, address and temperature consistent when one of them changes.
 * The operations write their fields through update first and then look up the temperature guidance
 * for the model that results, so the two steps cannot be swapped. The effective and normalized
 * getters turn the raw fields, which may be blank or overridden, into the values that profiles and
 * connection tests use. Subscription models come from the library concern, those of other
 * providers from the provider's catalog.
 */
#include "State/ModelEditorConcern.h"

#include "Domain/LLMModelTuning.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/ModelLibraryConcern.h"
#include "State/StateContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vellicor {

namespace {

// ModelEditorState::selectedProviderAllowsAdvancedModelSettings and
// ModelProfileChain::applyProfileToEditor test for the same two ids; a change here has to be made
// there as well.
bool editorHasNoCustomSettings(const LLMProvider& provider) {
    return provider.id() == "mosswick_cloud" || provider.id() == "chatgpt_subscription";
}

bool editorListHas(const std::vector<ProviderModelOption>& models, const std::string& id) {
    return std::any_of(models.begin(), models.end(),
                       [&](const ProviderModelOption& model) { return model.id == id; });
}

// The format must take exactly one double. Text beyond 63 characters is cut off by snprintf.
std::string editorFormat(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

ModelEditorConcern::ModelEditorConcern(StateContext& context, ModelLibraryConcern& library)
    : ModelConcern(context, initialState())
    , m_library(library) {}

// Runs while the base class is being constructed, before m_library is bound, so it is static and
// asks the provider itself for its models instead of calling modelList.
ModelEditorState ModelEditorConcern::initialState() {
    ModelEditorState state;
    const auto models = state.selectedProvider.catalog();
    if (!models.empty()) {
        state.selectedCatalogModelID = models.front().id;
        state.customModelName = models.front().id;
    }
    state.baseURL = state.selectedProvider.defaultBaseURL();
    state.modelTemperature = 0.2;
    return state;
}

std::vector<ProviderModelOption> ModelEditorConcern::modelList(const LLMProvider& provider) const {
    if (provider.id() == "chatgpt_subscription") {
        return m_library.state().subscriptionModels;
    }
    return providerCatalog(provider);
}

std::vector<ProviderModelOption> ModelEditorConcern::providerCatalog(const LLMProvider& provider) {
    return provider.catalog();
}

void ModelEditorConcern::selectProvider(const LLMProvider& provider) {
    // The lists and the address are worked out before the update, which then just writes fields.
    const auto models = modelList(provider);
    const auto catalog = providerCatalog(provider);
    const auto base = defaultBaseURL(provider);
    update([&](ModelEditorState& fields) {
        if (provider != fields.selectedProvider) {
            // A key typed for another provider must never be sent to this one.
            fields.apiKeyDraft.clear();
        }
        fields.selectedProvider = provider;
        // A chosen model that the new provider also offers is kept. Otherwise the first offered
        // model is taken, then the catalog's first, which helps when the subscription's own list
        // is still empty, and at last an empty id.
        if (!editorListHas(models, fields.selectedCatalogModelID)) {
            fields.selectedCatalogModelID = !models.empty()    ? models.front().id
                                            : !catalog.empty() ? catalog.front().id
                                                               : std::string();
        }
        if (editorHasNoCustomSettings(provider)) {
            fields.useAdvancedModelSettings = false;
        }
        // While custom settings stay on, the typed model name and address are kept across the
        // change.
        if (!fields.useAdvancedModelSettings) {
            fields.customModelName = fields.selectedCatalogModelID;
            fields.baseURL = base;
        }
    });
    // Reads the fields just written, so it has to follow the update. The follow-up comes last and
    // finds the new provider and its temperature in place.
    syncTemperatureForCurrentModel(true);
    if (m_providerChangeFollowUp) {
        m_providerChangeFollowUp();
    }
}

// With custom settings on, a typed model name stays and still decides effectiveModelName, so the
// temperature then follows that name and not modelID.
void ModelEditorConcern::selectCatalogModel(const std::string& modelID) {
    update([&](ModelEditorState& fields) {
        fields.selectedCatalogModelID = modelID;
        if (!fields.useAdvancedModelSettings) {
            fields.customModelName = modelID;
        }
    });
    syncTemperatureForCurrentModel(true);
}

// Switching off leaves the typed name and address in the fields, where the getters ignore them;
// switching on again brings them back unless another operation has replaced them meanwhile. For a
// provider without custom settings, a request to switch on leaves the switch off.
void ModelEditorConcern::setUseCustomModelSettings(bool enabled) {
    const auto provider = state().selectedProvider;
    if (enabled && editorHasNoCustomSettings(provider)) {
        update([](ModelEditorState& fields) { fields.useAdvancedModelSettings = false; });
        return;
    }
    const auto base = defaultBaseURL(provider);
    update([&](ModelEditorState& fields) {
        fields.useAdvancedModelSettings = enabled;
        if (enabled) {
            if (trimmed(fields.customModelName).empty()) {
                fields.customModelName = fields.selectedCatalogModelID;
            }
            if (trimmed(fields.baseURL).empty()) {
                fields.baseURL = base;
            }
        }
    });
    // A fixed temperature is applied but a recommended one is not, so using the switch does not
    // discard a temperature the user chose.
    const auto guidance = LLMModelTuning::guidance(state().selectedProvider, effectiveModelName());
    if (guidance.fixedValue) {
        update([&](ModelEditorState& fields) { fields.modelTemperature = *guidance.fixedValue; });
    }
}

void ModelEditorConcern::syncTemperatureForCurrentModel(bool resetToRecommended) {
    const auto guidance = LLMModelTuning::guidance(state().selectedProvider, effectiveModelName());
    if (guidance.fixedValue) {
        update([&](ModelEditorState& fields) { fields.modelTemperature = *guidance.fixedValue; });
    } else if (resetToRecommended) {
        update([&](ModelEditorState& fields) { fields.modelTemperature = guidance.recommendedValue; });
    }
}

// Passes false so that typing a name keeps the chosen temperature unless the new name's guidance
// fixes one.
void ModelEditorConcern::setCustomModelName(const std::string& name) {
    update([&](ModelEditorState& fields) { fields.customModelName = name; });
    syncTemperatureForCurrentModel(false);
}

void ModelEditorConcern::restoreRecommendedTemperature() {
    const auto guidance = LLMModelTuning::guidance(state().selectedProvider, effectiveModelName());
    update([&](ModelEditorState& fields) { fields.modelTemperature = guidance.recommendedValue; });
}

// The cloud route takes its catalog's first model whatever the fields say. With custom settings,
// the typed name wins: "  m1 " gives "m1", and blanks give the chosen catalog model. Without them
// the chosen model is used, or the catalog's first when none is chosen. The result is empty when
// no source has a model.
std::string ModelEditorConcern::effectiveModelName() const {
    const auto& fields = state();
    if (fields.selectedProvider.id() == "mosswick_cloud") {
        const auto catalog = providerCatalog(fields.selectedProvider);
        return catalog.empty() ? std::string() : catalog.front().id;
    }
    if (fields.useAdvancedModelSettings) {
        auto typed = trimmed(fields.customModelName);
        return typed.empty() ? fields.selectedCatalogModelID : std::string(typed);
    }
    if (!trimmed(fields.selectedCatalogModelID).empty()) {
        return fields.selectedCatalogModelID;
    }
    const auto catalog = providerCatalog(fields.selectedProvider);
    return catalog.empty() ? std::string() : catalog.front().id;
}

// A fixed value wins even when the field holds something else: with 1.0 fixed and 0.2 in the
// field, the result is 1.0.
double ModelEditorConcern::effectiveTemperature() const {
    const auto guidance = LLMModelTuning::guidance(state().selectedProvider, effectiveModelName());
    return guidance.fixedValue.value_or(state().modelTemperature);
}

// A blank typed address means the provider's default. Without custom settings the address left in
// the field is ignored.
std::optional<std::string> ModelEditorConcern::normalizedBaseURL() const {
    const auto& fields = state();
    if (fields.useAdvancedModelSettings) {
        auto typed = trimmed(fields.baseURL);
        return typed.empty() ? fields.selectedProvider.defaultBaseURL() : std::string(typed);
    }
    return defaultBaseURL(fields.selectedProvider);
}

std::string ModelEditorConcern::defaultBaseURL(const LLMProvider& provider) const {
    if (provider.id() == "mosswick_cloud" && context().services().cloudServiceBaseURL) {
        return *context().services().cloudServiceBaseURL;
    }
    return provider.defaultBaseURL();
}

// Looks at stored credentials; a key that is typed but not yet saved does not make the provider
// runnable.
bool ModelEditorConcern::providerIsRunnable(const LLMProvider& provider) const {
    return !provider.requiresCredential() ||
           state().configuredCredentialKinds.contains(provider.credentialKind());
}

std::string ModelEditorConcern::formattedTemperature(double temperature) {
    // std::round rounds halves away from zero.
    const double value = std::round(temperature * 100) / 100;
    if (value == std::round(value)) {
        return editorFormat("%.0f", value);
    }
    if (value * 10 == std::round(value * 10)) {
        return editorFormat("%.1f", value);
    }
    return editorFormat("%.2f", value);
}

// A kind without an entry starts at 0, so the first call stores 1. The number rises with each
// call, so a check made under an earlier credential does not match again.
void ModelEditorConcern::invalidateModelConnections(const SharedCredentialKind& kind) {
    update([&](ModelEditorState& fields) { ++fields.modelCredentialRevisions[kind]; });
}

} // namespace vellicor
