/*
 * Maintains the ordered model profiles of the selected workflow and moves them in and out of the
 * editor. Selecting, adding, removing and moving start from previewLLMProfiles, which folds the
 * editor's fields into the selected profile so that unsaved edits are not lost. They then store
 * the new chain and selection in one update and load the selected profile back into the editor.
 * Normalizing numbers the priorities from 0 within each purpose. Nothing here writes to the
 * database: buildLLMProfilesForSave returns the chain to its caller.
 */
#include "State/ModelProfileChain.h"

#include "Domain/LLMModelTuning.h"
#include "Domain/SharedCredentialRecord.h"
#include "Pipeline/CoreServices.h"
#include "Platform/UnicodeText.h"
#include "State/ModelEditorConcern.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/SharedCredentialRepository.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

namespace vellicor {

namespace {

bool chainHasProfile(const std::vector<LLMProfile>& chain, const std::optional<std::string>& id) {
    return id && std::any_of(chain.begin(), chain.end(),
                             [&](const LLMProfile& profile) { return profile.id == *id; });
}

bool chainListHas(const std::vector<ProviderModelOption>& models, const std::string& id) {
    return std::any_of(models.begin(), models.end(),
                       [&](const ProviderModelOption& model) { return model.id == id; });
}

// The text serves as the sort key of the chain: "abstract_analysis" sorts before
// "full_text_analysis", so abstract profiles come first.
std::string_view chainPurposeText(LLMProfilePurpose purpose) {
    return purpose == LLMProfilePurpose::abstractAnalysis ? "abstract_analysis" : "full_text_analysis";
}

} // namespace

ModelProfileChain::ModelProfileChain(StateContext& context, ModelEditorConcern& editor)
    : m_context(context)
    , m_editor(editor) {}

std::optional<std::string> ModelProfileChain::selectedWorkflowID() const {
    return m_context.workflowStore().state().selectedWorkflowID;
}

// A credential kind with the raw value "x" gives "shared.x".
std::string ModelProfileChain::defaultCredentialReference(const LLMProvider& provider) {
    return "shared." + provider.credentialKind().rawValue;
}

// Makes a new id on each call, so two calls with the same arguments give two different profiles.
// The model is the first one offered for the provider, or empty when there is none, and the
// temperature is the one recommended for that model.
LLMProfile ModelProfileChain::defaultProfile(const LLMProvider& provider, const std::string& workflowID,
                                             LLMProfilePurpose purpose, std::int64_t priority) const {
    LLMProfile profile;
    profile.id = m_context.environment().makeUUID();
    profile.workflowID = workflowID;
    profile.priority = priority;
    profile.purpose = purpose;
    profile.provider = provider;
    const auto models = m_editor.modelList(provider);
    profile.model = models.empty() ? std::string() : models.front().id;
    profile.baseURL = m_editor.defaultBaseURL(provider);
    profile.apiKeyRef = defaultCredentialReference(provider);
    profile.temperature = LLMModelTuning::guidance(provider, profile.model).recommendedValue;
    profile.maxTokens = 1600;
    profile.enabled = true;
    profile.createdAt = m_context.now();
    // Copied so that both dates are the same instant; a second reading of the clock could differ.
    profile.updatedAt = profile.createdAt;
    return profile;
}

// The result is never empty: an empty chain gets one abstract profile of the default provider.
// Works on its own copy of the chain.
std::vector<LLMProfile> ModelProfileChain::normalizedProfileChain(std::vector<LLMProfile> chain,
                                                                  const std::string& workflowID) const {
    if (chain.empty()) {
        chain.push_back(defaultProfile(LLMProvider{ModelEditorState::defaultProvider}, workflowID,
                                       LLMProfilePurpose::abstractAnalysis, 0));
    }
    // The sort is stable, so profiles of one purpose with equal priorities keep their order in the
    // list.
    std::stable_sort(chain.begin(), chain.end(), [](const LLMProfile& a, const LLMProfile& b) {
        const auto left = chainPurposeText(a.purpose);
        const auto right = chainPurposeText(b.purpose);
        return left != right ? left < right : a.priority < b.priority;
    });
    // One counter per purpose closes gaps and resolves duplicates: abstract priorities 2, 7, 7
    // become 0, 1, 2, while a full-text profile with priority 4 becomes 0.
    std::array<std::int64_t, 2> counters{0, 0};
    for (auto& profile : chain) {
        profile.workflowID = workflowID;
        profile.priority = counters[profile.purpose == LLMProfilePurpose::abstractAnalysis ? 0 : 1]++;
        if (trimmed(profile.apiKeyRef).empty()) {
            profile.apiKeyRef = defaultCredentialReference(profile.provider);
        }
        // The enabled state is the user's: a disabled route stays disabled.
    }
    return chain;
}

// Keeps the current id while its profile is in the chain, else takes the first profile; an empty
// chain gives no id.
std::optional<std::string>
ModelProfileChain::resolvedSelectedLLMProfileID(const std::vector<LLMProfile>& chain,
                                                const std::optional<std::string>& current) {
    if (chainHasProfile(chain, current)) {
        return current;
    }
    return chain.empty() ? std::nullopt : std::optional(chain.front().id);
}

// Returns a copy, so changing it does not change the chain. A selection that is absent or no
// longer in the chain gives the first profile.
std::optional<LLMProfile>
ModelProfileChain::selectedEditableLLMProfile(const std::vector<LLMProfile>& chain) const {
    const auto id = resolvedSelectedLLMProfileID(chain, m_editor.state().selectedLLMProfileID);
    const auto found =
        std::find_if(chain.begin(), chain.end(), [&](const LLMProfile& profile) { return profile.id == id; });
    if (found != chain.end()) {
        return *found;
    }
    return chain.empty() ? std::nullopt : std::optional(chain.front());
}

// Starts from the existing profile, so its id, priority, purpose, token limit and creation date
// carry over. A key reference is kept as long as the provider is the same.
LLMProfile ModelProfileChain::editedLLMProfile(const std::string& workflowID,
                                               const LLMProfile& existing) const {
    LLMProfile profile = existing;
    profile.workflowID = workflowID;
    profile.provider = m_editor.state().selectedProvider;
    if (profile.provider != existing.provider) {
        // The old provider's key must never be sent to the new one.
        profile.apiKeyRef = defaultCredentialReference(profile.provider);
    }
    // Read through the editor's getters, not its raw fields, so blank entries and fixed
    // temperatures are already resolved.
    profile.model = m_editor.effectiveModelName();
    profile.baseURL = m_editor.normalizedBaseURL();
    profile.temperature = m_editor.effectiveTemperature();
    // The enabled state is kept: opening a disabled route in the editor
    // must not switch it back on.
    profile.updatedAt = m_context.now();
    return profile;
}

// Shows the chain as it would be with the editor's current fields, without changing the published
// state. Callers that want to keep the result store it themselves.
std::vector<LLMProfile> ModelProfileChain::previewLLMProfiles(const std::string& workflowID) const {
    auto chain = m_editor.state().llmProfiles;
    const auto& selected = m_editor.state().selectedLLMProfileID;
    if (selected) {
        const auto found = std::find_if(chain.begin(), chain.end(),
                                        [&](const LLMProfile& profile) { return profile.id == *selected; });
        if (found != chain.end()) {
            *found = editedLLMProfile(workflowID, *found);
        }
    }
    // For a workflow without profiles the default follows the provider chosen in the editor.
    // Without a workflow id the normalization below adds one for the default provider instead.
    // Either way the added profile has a new id on each call until a chain is stored.
    if (chain.empty() && !workflowID.empty()) {
        chain.push_back(defaultProfile(m_editor.state().selectedProvider, workflowID,
                                       LLMProfilePurpose::abstractAnalysis, 0));
    }
    return normalizedProfileChain(std::move(chain), workflowID);
}

// The reverse of editedLLMProfile: fills the editor from a profile. The fields are written
// directly, without selectProvider, which would put the recommended temperature in place of the
// profile's own.
void ModelProfileChain::applyProfileToEditor(const LLMProfile& profile) {
    const auto& provider = profile.provider;
    const auto models = m_editor.modelList(provider);
    const auto catalog = m_editor.providerCatalog(provider);
    const auto providerDefault = m_editor.defaultBaseURL(provider);
    const auto typedBase = profile.baseURL ? trimmed(*profile.baseURL) : std::string();
    const auto base = typedBase.empty() ? providerDefault : typedBase;
    const bool known = chainListHas(models, profile.model);
    const auto guidance = LLMModelTuning::guidance(provider, profile.model);
    m_editor.update([&](ModelEditorState& fields) {
        // A key typed for the former provider must not stay in the field for the new one.
        if (provider != fields.selectedProvider) {
            fields.apiKeyDraft.clear();
        }
        fields.selectedProvider = provider;
        if (provider.id() == "mosswick_cloud" || provider.id() == "chatgpt_subscription") {
            fields.useAdvancedModelSettings = false;
        } else {
            // Custom settings go on when the plain fields could not express the profile. A listed
            // model at the default address leaves them off; the same model at another address, or
            // an unlisted model, turns them on.
            fields.useAdvancedModelSettings = !known || base != providerDefault;
        }
        if (provider.id() == "mosswick_cloud") {
            // The cloud route shows its catalog's first model, whatever model the profile names.
            fields.selectedCatalogModelID = catalog.empty() ? std::string() : catalog.front().id;
        } else if (provider.id() == "chatgpt_subscription" || known) {
            // The subscription keeps the profile's model even if it is not listed, since that list
            // can be empty while the profile already names a model.
            fields.selectedCatalogModelID = profile.model;
        } else {
            // The list falls back to the catalog's first model, but customModelName below holds
            // the real name. Custom settings are on in this case, so effectiveModelName still
            // returns the profile's model.
            fields.selectedCatalogModelID = catalog.empty() ? std::string() : catalog.front().id;
        }
        fields.customModelName = profile.model;
        fields.baseURL = base;
        fields.modelTemperature = guidance.fixedValue.value_or(profile.temperature);
    });
}

void ModelProfileChain::selectLLMProfile(const std::string& profileID) {
    const auto workflowID = selectedWorkflowID();
    if (!workflowID) {
        return;
    }
    // Taken before the selection changes, so the edits in the fields go to the profile that was
    // open until now.
    auto chain = previewLLMProfiles(*workflowID);
    m_editor.update([&](ModelEditorState& fields) {
        fields.llmProfiles = std::move(chain);
        fields.selectedLLMProfileID = profileID;
    });
    if (const auto profile = selectedEditableLLMProfile(m_editor.state().llmProfiles)) {
        applyProfileToEditor(*profile);
    }
}

void ModelProfileChain::addLLMProfile(LLMProfilePurpose purpose) {
    const auto workflowID = selectedWorkflowID();
    if (!workflowID) {
        return;
    }
    auto chain = previewLLMProfiles(*workflowID);
    // The count is the next free priority, as the preview numbers each purpose from 0: with
    // priorities 0 and 1 present the new profile gets 2.
    const auto count = std::count_if(chain.begin(), chain.end(),
                                     [&](const LLMProfile& profile) { return profile.purpose == purpose; });
    const auto added = defaultProfile(m_editor.state().selectedProvider, *workflowID, purpose, count);
    chain = normalizedProfileChain(std::move(chain), *workflowID);
    // Added after the normalization, so it stands at the end of the list. An abstract profile
    // added behind full-text ones moves to its own group at the next normalization.
    chain.push_back(added);
    m_editor.update([&](ModelEditorState& fields) {
        fields.llmProfiles = std::move(chain);
        fields.selectedLLMProfileID = added.id;
    });
    applyProfileToEditor(added);
}

void ModelProfileChain::removeSelectedLLMProfile() {
    const auto workflowID = selectedWorkflowID();
    if (!workflowID) {
        return;
    }
    auto chain = previewLLMProfiles(*workflowID);
    const auto selected = m_editor.state().selectedLLMProfileID;
    // The last remaining profile cannot be removed, so a workflow keeps at least one.
    if (chain.size() < 2 || !selected) {
        return;
    }
    std::erase_if(chain, [&](const LLMProfile& profile) { return profile.id == *selected; });
    // Renumbers after the removal: taking priority 1 out of 0, 1, 2 leaves 0, 1.
    chain = normalizedProfileChain(std::move(chain), *workflowID);
    m_editor.update([&](ModelEditorState& fields) {
        // Copied rather than moved, because the next line still reads the chain.
        fields.llmProfiles = chain;
        fields.selectedLLMProfileID = chain.empty() ? std::nullopt : std::optional(chain.front().id);
    });
    if (const auto profile = selectedEditableLLMProfile(m_editor.state().llmProfiles)) {
        applyProfileToEditor(*profile);
    }
}

// Works on copies and returns nothing when there is nothing to change: an unknown id, an offset of
// 0, or a profile already at the end it is moved towards. A negative offset moves it to the front.
std::optional<std::vector<LLMProfile>>
ModelProfileChain::movedProfileChain(const std::vector<LLMProfile>& chain, const std::string& profileID,
                                     int offset) {
    const auto moving = std::find_if(chain.begin(), chain.end(),
                                     [&](const LLMProfile& profile) { return profile.id == profileID; });
    if (moving == chain.end() || offset == 0) {
        return std::nullopt;
    }
    const auto purpose = moving->purpose;
    std::vector<LLMProfile> group;
    std::copy_if(chain.begin(), chain.end(), std::back_inserter(group),
                 [&](const LLMProfile& profile) { return profile.purpose == purpose; });
    const auto index = static_cast<std::ptrdiff_t>(
        std::find_if(group.begin(), group.end(),
                     [&](const LLMProfile& profile) { return profile.id == profileID; }) -
        group.begin());
    // A move past either end of the purpose stops at that end.
    const auto last = static_cast<std::ptrdiff_t>(group.size()) - 1;
    // In a group of three, index 1 with offset 5 gives 6, which is held at 2; with offset -5 it is
    // held at 0.
    const auto target = std::clamp<std::ptrdiff_t>(index + static_cast<std::ptrdiff_t>(offset), 0, last);
    if (target == index) {
        return std::nullopt;
    }
    auto moved = group[static_cast<std::size_t>(index)];
    // The target is the place in the finished list, so removing first and then inserting works in
    // both directions: moving a to place 2 in a, b, c leaves b, c and then gives b, c, a.
    group.erase(group.begin() + index);
    group.insert(group.begin() + target, std::move(moved));
    // The priorities must follow the new order, as normalizedProfileChain sorts by them and would
    // otherwise undo the move.
    for (std::size_t place = 0; place < group.size(); ++place) {
        group[place].priority = static_cast<std::int64_t>(place);
    }
    std::vector<LLMProfile> rebuilt;
    auto next = group.begin();
    // Profiles of the other purpose keep their places, and the places of this purpose are filled
    // in the new order. The group has exactly one entry for each such place, so the iterator does
    // not run past its end.
    for (const auto& profile : chain) {
        rebuilt.push_back(profile.purpose == purpose ? *next++ : profile);
    }
    return rebuilt;
}

void ModelProfileChain::moveSelectedLLMProfile(int offset) {
    const auto workflowID = selectedWorkflowID();
    const auto selected = m_editor.state().selectedLLMProfileID;
    if (!workflowID || !selected) {
        return;
    }
    auto moved = movedProfileChain(previewLLMProfiles(*workflowID), *selected, offset);
    // When nothing moves, the published state stays as it was and the editor is not reloaded.
    if (!moved) {
        return;
    }
    auto chain = normalizedProfileChain(std::move(*moved), *workflowID);
    m_editor.update([&](ModelEditorState& fields) {
        fields.llmProfiles = std::move(chain);
        fields.selectedLLMProfileID = selected;
    });
    if (const auto profile = selectedEditableLLMProfile(m_editor.state().llmProfiles)) {
        applyProfileToEditor(*profile);
    }
}

// The id is taken by value so it stays valid across the suspension. The chain and the selection
// are read before it too, so edits made while the credential record is loading do not get into
// this save.
QCoro::Task<std::vector<LLMProfile>> ModelProfileChain::buildLLMProfilesForSave(std::string workflowID) {
    auto chain = previewLLMProfiles(workflowID);
    const auto selected = m_editor.state().selectedLLMProfileID;
    const auto found = selected
                           ? std::find_if(chain.begin(), chain.end(),
                                          [&](const LLMProfile& profile) { return profile.id == *selected; })
                           : chain.end();
    if (found != chain.end()) {
        const auto provider = found->provider;
        auto read = [database = m_context.services().database, kind = provider.credentialKind()](
                        std::stop_token) { return database->sharedCredentials().sharedCredential(kind); };
        // The record is looked up for the selected profile's provider alone; the other profiles
        // keep the references they have.
        const auto record = co_await m_context.run(std::move(read));
        const auto account = record ? trimmed(record->keychainAccount) : std::string();
        for (auto& profile : chain) {
            if (profile.id == *selected) {
                // The stored record's account replaces the reference the profile had; without a
                // record, or with a blank account, the default reference is used.
                profile.apiKeyRef = account.empty() ? defaultCredentialReference(provider) : account;
            }
        }
    }
    for (auto& profile : chain) {
        if (trimmed(profile.apiKeyRef).empty()) {
            profile.apiKeyRef = defaultCredentialReference(profile.provider);
        }
    }
    co_return normalizedProfileChain(std::move(chain), workflowID);
}

} // namespace vellicor
