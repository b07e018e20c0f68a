/*
 * Applies direct changes to a workflow's profile chain. Each change waits for the pending
 * autosave, edits a copy of the editor's chain, normalises it and writes it whole. Only after the
 * write does the chain reach the editor and the loaded configuration, so a failed write leaves the
 * shown chain as it was. isSavingModelConfiguration keeps changes from overlapping: a save throws
 * while it is set, a move or deletion returns without doing anything.
 */
#include "State/ModelProfileDrafts.h"

#include "ChatGPT/ChatGPTSubscriptionService.h"
#include "Domain/LLMModelTuning.h"
#include "Domain/ModelLibraryDocument.h"
#include "Domain/SharedCredentialRecord.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/LoadedDataConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileChain.h"
#include "State/StateContext.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/SharedCredentialRepository.h"
#include "Storage/SharedCredentialService.h"
#include "Storage/WorkflowRepository.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace vellicor {

namespace {

constexpr const char* draftWorkflowSwitchedText = "工作流已切换。";

} // namespace

ModelProfileDrafts::ModelProfileDrafts(StateContext& context, ModelEditorConcern& editor,
                                       ModelProfileChain& chain, LoadedDataConcern& loadedData,
                                       WorkflowAutosave& autosave)
    : m_context(context)
    , m_editor(editor)
    , m_chain(chain)
    , m_loadedData(loadedData)
    , m_autosave(autosave) {}

// Empty when no workflow is selected. An empty optional never equals a string, so the callers'
// comparisons treat that case like a switch to another workflow.
std::optional<std::string> ModelProfileDrafts::selectedWorkflowID() const {
    return m_context.workflowStore().state().selectedWorkflowID;
}

std::optional<std::string> ModelProfileDrafts::insecureBaseURLRefusal(const std::string& address) {
    // The requests' own rule, so an address saved here is one they send the key to.
    if (ModelLibraryDocument::mayReceiveCredential(address)) {
        return std::nullopt;
    }
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // No refusal here does not mean the address may receive a key: other schemes, and text that
    // does not parse, also end up here. validateModelDraft therefore asks mayReceiveCredential
    // again.
    if (url.scheme().toLower() != QStringLiteral("http")) {
        return std::nullopt;
    }
    // The model layer's own wording, so the user reads one text wherever it is refused.
    return "模型 Base URL 必须使用 HTTPS（仅本机地址可使用 HTTP），否则无法安全发送 API Key。";
}

// Has no side effects of its own, so saveModelDraft can run it twice. A returned call means that
// every rule below held for the state at that moment.
void ModelProfileDrafts::validateModelDraft(const LLMProfile& draft, const std::string& credential) const {
    const auto workflowID = selectedWorkflowID();
    if (!workflowID || *workflowID != draft.workflowID) {
        throw AppError::configuration("工作流已切换，请关闭弹窗后重新打开。");
    }
    if (trimmed(draft.model).empty()) {
        throw AppError::configuration("请选择或填写模型。");
    }
    // Only an absent base URL falls back to the provider's default. One that is present but empty
    // is checked as it stands and fails the URL test below.
    const auto address = draft.baseURL ? *draft.baseURL : m_editor.defaultBaseURL(draft.provider);
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const auto scheme = url.scheme().toLower();
    // A user name or password inside the URL is refused even when the rest is well formed.
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty() || !url.userName().isEmpty() || !url.password().isEmpty()) {
        throw AppError::configuration("请输入有效的 HTTP 或 HTTPS API 地址。");
    }
    // Comes before the general check below so that plain http gets the text that explains HTTPS,
    // not the generic one.
    if (const auto refusal = insecureBaseURLRefusal(address)) {
        throw AppError::configuration(*refusal);
    }
    if (!ModelLibraryDocument::mayReceiveCredential(address)) {
        // An address the requests would refuse (a path that needs encoding,
        // an IP literal that is none) is not saved either.
        throw AppError::configuration("请输入有效的 HTTP 或 HTTPS API 地址。");
    }
    // Stops NaN and the infinities only; no range is enforced here, and saving may still replace
    // the value with the model's fixed one.
    if (!std::isfinite(draft.temperature)) {
        throw AppError::configuration("请输入有效的温度数值。");
    }
    // A credential of nothing but whitespace counts as not typed. The draft then passes only if
    // the provider needs no key or its credential kind is already configured.
    const bool typed = !trimmed(credential).empty();
    if (draft.provider.requiresCredential() && !typed &&
        !m_editor.state().configuredCredentialKinds.contains(draft.provider.credentialKind())) {
        throw AppError::configuration(draft.provider.id() == "chatgpt_subscription"
                                          ? "请先登录 ChatGPT 并授权。"
                                          : "请填写 API Key，或选择已经保存密钥的供应商。");
    }
    if (typed && draft.provider.id() == "chatgpt_subscription") {
        // An API key typed where a subscription token belongs is refused
        // with the token check's own text before anything is sent or stored.
        ChatGPTSubscriptionService::validatedAccessToken(credential);
    }
}

// Takes both arguments by value and moves them into the closure, so the write on the pool owns its
// data and callers can go on using their own chain afterwards.
QCoro::Task<> ModelProfileDrafts::storeModelProfiles(std::vector<LLMProfile> chain, std::string workflowID) {
    auto write = [database = m_context.services().database, chain = std::move(chain),
                  workflowID = std::move(workflowID)](std::stop_token) {
        database->workflows().saveModelProfiles(chain, workflowID);
    };
    co_await m_context.run(std::move(write));
}

QCoro::Task<LLMProfile> ModelProfileDrafts::saveModelDraft(LLMProfile draft, std::string credential) {
    if (m_editor.state().isSavingModelConfiguration) {
        throw AppError::configuration("正在保存，请稍候。");
    }
    // Checked before the flush, so a bad draft fails before anything is written.
    validateModelDraft(draft, credential);
    const auto saving = m_context.mark(m_editor, &ModelEditorState::isSavingModelConfiguration);

    LLMProfile saved;
    co_await m_autosave.flushPendingWorkflowAutosave();
    // The flush suspends this coroutine, and the selected workflow or the configured kinds may
    // have changed meanwhile, so the first result can't be relied on.
    validateModelDraft(draft, credential);

    LLMProfile profile = draft;
    profile.model = trimmed(draft.model);
    if (profile.baseURL) {
        profile.baseURL = trimmed(*profile.baseURL);
    }
    // A model's fixed temperature wins over the draft's: with a fixed value of 1, a draft of 0.7
    // is saved as 1; without one, 0.7 stays.
    profile.temperature =
        LLMModelTuning::guidance(profile.provider, profile.model).fixedValue.value_or(draft.temperature);
    profile.updatedAt = m_context.now();

    const auto kind = profile.provider.credentialKind();
    const auto typed = trimmed(credential);
    // Tells the catch block below whether this call has already stored a key, which a later
    // failure does not undo.
    bool secretSaved = false;
    if (profile.provider.requiresCredential() && !typed.empty()) {
        const auto secret = profile.provider.id() == "chatgpt_subscription"
                                ? ChatGPTSubscriptionService::validatedAccessToken(typed)
                                : typed;
        auto store = [credentials = m_context.services().credentialService, secret, kind](std::stop_token) {
            credentials->saveSecret(secret, kind);
        };
        co_await m_context.run(std::move(store));
        // With the kind recorded, a retry after a failed chain write passes validation even if the
        // key field is left blank.
        m_editor.update([&](ModelEditorState& fields) { fields.configuredCredentialKinds.insert(kind); });
        m_editor.invalidateModelConnections(kind);
        secretSaved = true;
    }

    try {
        auto read = [database = m_context.services().database, kind](std::stop_token) {
            return database->sharedCredentials().sharedCredential(kind);
        };
        // Read even when no key was typed, so the profile refers to the account on record; the
        // default reference serves only when there is no record.
        const auto record = co_await m_context.run(std::move(read));
        profile.apiKeyRef = record ? record->keychainAccount
                                   : ModelProfileChain::defaultCredentialReference(profile.provider);

        auto chain = m_editor.state().llmProfiles;
        const auto existing = std::find_if(chain.begin(), chain.end(),
                                           [&](const LLMProfile& item) { return item.id == profile.id; });
        if (existing != chain.end()) {
            *existing = profile;
        } else {
            // The new profile goes last within its purpose. With two abstract profiles already in
            // the chain, a new abstract one gets priority 2, as numbering starts at 0.
            profile.priority = std::count_if(chain.begin(), chain.end(), [&](const LLMProfile& item) {
                return item.purpose == profile.purpose;
            });
            chain.push_back(profile);
        }
        chain = m_chain.normalizedProfileChain(std::move(chain), draft.workflowID);
        co_await storeModelProfiles(chain, draft.workflowID);
        applySavedModelProfiles(chain, draft.workflowID, profile.id);
        // Normalising may have renumbered the profile, so the caller gets the chain's version, not
        // the local one.
        const auto stored = std::find_if(chain.begin(), chain.end(),
                                         [&](const LLMProfile& item) { return item.id == profile.id; });
        saved = stored != chain.end() ? *stored : profile;
    } catch (const std::exception& error) {
        // Without a newly stored key the original error passes through unchanged. Otherwise the
        // message says that the key was kept and only the configuration failed.
        if (!secretSaved) {
            throw;
        }
        throw AppError::configuration(std::string("密钥已保存，但模型配置保存失败，请重试。") + error.what());
    }
    co_return saved;
}

void ModelProfileDrafts::applySavedModelProfiles(const std::vector<LLMProfile>& chain,
                                                 const std::string& workflowID,
                                                 const std::optional<std::string>& selectedID) {
    if (selectedWorkflowID() != workflowID) {
        return; // stored, but another workflow is shown now
    }
    const auto selected = ModelProfileChain::resolvedSelectedLLMProfileID(chain, selectedID);
    m_editor.update([&](ModelEditorState& fields) {
        fields.llmProfiles = chain;
        fields.selectedLLMProfileID = selected;
    });
    // Updates a configuration that is already loaded, but never creates one.
    m_loadedData.update([&](LoadedDataState& fields) {
        if (fields.loadedConfiguration) {
            fields.loadedConfiguration->llmProfiles = chain;
        }
    });
    if (const auto profile = m_chain.selectedEditableLLMProfile(chain)) {
        m_chain.applyProfileToEditor(*profile);
    }
}

QCoro::Task<> ModelProfileDrafts::reorderModelProfile(LLMProfile profile, int offset) {
    if (m_editor.state().isSavingModelConfiguration) {
        co_return;
    }
    const auto saving = m_context.mark(m_editor, &ModelEditorState::isSavingModelConfiguration);
    co_await m_autosave.flushPendingWorkflowAutosave();
    if (selectedWorkflowID() != profile.workflowID) {
        throw AppError::configuration(draftWorkflowSwitchedText);
    }
    // No result means the profile is absent or already at the end it was pushed towards, so
    // nothing is written.
    if (auto moved = ModelProfileChain::movedProfileChain(m_editor.state().llmProfiles, profile.id, offset)) {
        auto chain = m_chain.normalizedProfileChain(std::move(*moved), profile.workflowID);
        co_await storeModelProfiles(chain, profile.workflowID);
        applySavedModelProfiles(chain, profile.workflowID, m_editor.state().selectedLLMProfileID);
    }
}

QCoro::Task<> ModelProfileDrafts::deleteModelProfile(LLMProfile profile) {
    if (m_editor.state().isSavingModelConfiguration) {
        co_return;
    }
    const auto saving = m_context.mark(m_editor, &ModelEditorState::isSavingModelConfiguration);
    co_await m_autosave.flushPendingWorkflowAutosave();
    if (selectedWorkflowID() != profile.workflowID) {
        throw AppError::configuration(draftWorkflowSwitchedText);
    }
    auto remaining = m_editor.state().llmProfiles;
    std::erase_if(remaining, [&](const LLMProfile& item) { return item.id == profile.id; });
    // Must come before normalising, which would turn an empty chain into a default profile instead
    // of reporting that the last one can't be deleted.
    if (remaining.empty()) {
        throw AppError::configuration("至少保留一个模型。");
    }
    auto chain = m_chain.normalizedProfileChain(std::move(remaining), profile.workflowID);
    co_await storeModelProfiles(chain, profile.workflowID);
    // Dropped only after the write succeeds, so a failed deletion keeps the profile's connection
    // check.
    m_editor.update([&](ModelEditorState& fields) { fields.modelConnectionChecks.erase(profile.id); });
    // The selected id may be the one just deleted; resolvedSelectedLLMProfileID settles the
    // selection against the remaining chain.
    applySavedModelProfiles(chain, profile.workflowID, m_editor.state().selectedLLMProfileID);
}

} // namespace vellicor
