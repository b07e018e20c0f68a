/*
 * Sends a short request to check that a model profile reaches its provider, and turns recorded
 * results into the word shown for a profile. The editor's test builds a temporary profile from the
 * editor's fields and reports to the banners; the sheet's test takes a draft and lets a failure
 * reach the caller. Both prefer a typed key, fall back to the stored one, and hand the request to
 * the context with its stop token. A recorded check counts while the signature computed from the
 * profile still equals the one stored with it, so stale checks need no deletion.
 */
#include "State/ModelConnectionTests.h"

#include "Pipeline/AppPipeline.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/MessagesConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/ModelProfileChain.h"
#include "State/ModelProfileDrafts.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/SharedCredentialService.h"

#include <utility>

namespace vellicor {

namespace {

// The test asks for a short answer whatever the profile's own limit.
constexpr std::int64_t connectionTestMaxTokens = 200;

} // namespace

ModelConnectionTests::ModelConnectionTests(StateContext& context, ModelEditorConcern& editor,
                                           ModelProfileChain& chain, ModelProfileDrafts& drafts,
                                           ModelLibraryConcern& library)
    : m_context(context)
    , m_editor(editor)
    , m_chain(chain)
    , m_drafts(drafts)
    , m_library(library) {}

// Gathers the settings a test result depends on. A credential kind without an entry counts as
// revision 0, and the first invalidateModelConnections raises it to 1, so a check recorded before
// that call no longer matches.
ModelConnectionSignature ModelConnectionTests::modelConnectionSignature(const LLMProfile& profile) const {
    ModelConnectionSignature signature;
    signature.provider = profile.provider;
    signature.model = profile.model;
    signature.baseURL = profile.baseURL;
    signature.temperature = profile.temperature;
    signature.maxTokens = profile.maxTokens;
    const auto& revisions = m_editor.state().modelCredentialRevisions;
    const auto revision = revisions.find(profile.provider.credentialKind());
    signature.credentialRevision = revision == revisions.end() ? 0 : revision->second;
    // The account is set for the subscription alone, so switching accounts makes its checks stale
    // and leaves those of other providers valid.
    if (profile.provider.id() == "chatgpt_subscription") {
        signature.accountID = m_library.state().activeChatGPTAccountID;
    }
    return signature;
}

// A stale check reads the same as a missing one. It stays in the map and counts again if the
// profile returns to the tested settings.
std::optional<ModelConnectionCheck>
ModelConnectionTests::currentConnectionCheck(const LLMProfile& profile) const {
    const auto& checks = m_editor.state().modelConnectionChecks;
    const auto found = checks.find(profile.id);
    if (found == checks.end() || found->second.signature != modelConnectionSignature(profile)) {
        return std::nullopt;
    }
    return found->second;
}

// The first condition that applies wins, so the order matters: a disabled profile without a key
// reads as disabled, and an earlier test result is not shown once the required credential is gone.
std::string ModelConnectionTests::modelReadinessText(const LLMProfile& profile) const {
    if (!profile.enabled) {
        return "已停用";
    }
    if (trimmed(profile.model).empty()) {
        return "待配置";
    }
    if (profile.provider.requiresCredential() &&
        !m_editor.state().configuredCredentialKinds.contains(profile.provider.credentialKind())) {
        return profile.provider.id() == "chatgpt_subscription" ? "待登录" : "缺少密钥";
    }
    if (const auto check = currentConnectionCheck(profile)) {
        return check->error ? "连接失败" : "连接成功";
    }
    return profile.provider.id() == "mosswick_cloud" ? "免配置" : "未测试";
}

// Replaces an earlier check of the same profile id.
void ModelConnectionTests::recordModelConnectionCheck(const std::string& profileID,
                                                      ModelConnectionCheck check) {
    m_editor.update(
        [&](ModelEditorState& fields) { fields.modelConnectionChecks[profileID] = std::move(check); });
}

QCoro::Task<> ModelConnectionTests::testConnection() {
    // Taken before the first suspension, so the outcome goes to the workflow that was selected at
    // the start even if the selection changes while the test runs.
    const auto owner = m_context.messages().owner();
    const auto testing = m_context.mark(m_editor, &ModelEditorState::isTestingConnection);
    const auto provider = m_editor.state().selectedProvider;
    const auto workflowID = m_context.workflowStore().state().selectedWorkflowID.value_or(std::string());
    // The preview supplies the identity, priority, key reference and creation date; provider,
    // model, address and temperature are read from the editor below.
    const auto existing = m_chain.selectedEditableLLMProfile(m_chain.previewLLMProfiles(workflowID));
    const Date now = m_context.now();

    LLMProfile profile;
    profile.id = existing ? existing->id : m_context.environment().makeUUID();
    profile.workflowID = workflowID;
    profile.priority = existing ? existing->priority : 0;
    profile.purpose = LLMProfilePurpose::abstractAnalysis;
    profile.provider = provider;
    profile.model = m_editor.effectiveModelName();
    profile.baseURL = m_editor.normalizedBaseURL();
    profile.temperature = m_editor.effectiveTemperature();
    profile.apiKeyRef =
        existing ? existing->apiKeyRef : ModelProfileChain::defaultCredentialReference(provider);
    profile.maxTokens = connectionTestMaxTokens;
    // A disabled route can be tested too: this profile is temporary and is not written back to the
    // chain.
    profile.enabled = true;
    profile.createdAt = existing ? existing->createdAt : now;
    profile.updatedAt = now;

    // The failure comes back as a value, so it can be reported to the owner taken above instead of
    // leaving this coroutine.
    const auto tested = co_await StateContext::attempt(sendConnectionTest(std::move(profile)));
    if (!m_context.reportFailure(tested, owner)) {
        m_context.messages().setStatusBannerMessage("模型连接成功。", owner);
        m_context.messages().setErrorBannerMessage(std::nullopt, owner);
    }
}

QCoro::Task<> ModelConnectionTests::sendConnectionTest(LLMProfile profile) {
    const auto provider = profile.provider;
    // Checked before the key is looked up, so a refused address ends the test without reading the
    // credential store. An absent address is checked as empty text.
    if (const auto refusal =
            ModelProfileDrafts::insecureBaseURLRefusal(profile.baseURL.value_or(std::string()))) {
        throw AppError::configuration(*refusal);
    }
    auto key = trimmed(m_editor.state().apiKeyDraft);
    if (key.empty()) {
        auto read = [credentials = m_context.services().credentialService,
                     kind = provider.credentialKind()](std::stop_token) { return credentials->secret(kind); };
        const auto stored = co_await m_context.run(std::move(read));
        key = stored ? trimmed(*stored) : std::string();
        // A stored key made of blanks counts as missing. A provider that needs no credential goes
        // on with an empty key.
        if (key.empty() && provider.requiresCredential()) {
            throw AppError::configuration("请先输入或保存 " + provider.displayName() + " 的 API Key。");
        }
    }
    // The lambda holds its own copies of the profile and the key, so later edits in the editor do
    // not change a request under way.
    auto send = [pipeline = m_context.services().pipeline, profile, key](std::stop_token stop) {
        pipeline->testConnection(profile, key, std::move(stop));
    };
    co_await m_context.run(m_context.stopToken(), std::move(send));
}

// The draft and the credential are taken by value because the coroutine may outlive the caller's
// variables once it suspends.
QCoro::Task<> ModelConnectionTests::testModelDraft(LLMProfile draft, std::string credential) {
    m_drafts.validateModelDraft(draft, credential);
    auto key = trimmed(credential);
    // The stored key is read just for providers that require one; others are tested with whatever
    // was typed, even nothing.
    if (key.empty() && draft.provider.requiresCredential()) {
        auto read = [credentials = m_context.services().credentialService,
                     kind = draft.provider.credentialKind()](std::stop_token) {
            return credentials->secret(kind);
        };
        const auto stored = co_await m_context.run(std::move(read));
        key = stored ? trimmed(*stored) : std::string();
        if (key.empty()) {
            throw AppError::configuration("未找到可用凭证，请重新登录或填写 API Key。");
        }
    }
    // Set on this coroutine's own copy. The caller's profile keeps its limit, which is part of the
    // connection signature.
    draft.maxTokens = connectionTestMaxTokens;
    auto send = [pipeline = m_context.services().pipeline, draft, key](std::stop_token stop) {
        pipeline->testConnection(draft, key, std::move(stop));
    };
    co_await m_context.run(m_context.stopToken(), std::move(send));
}

} // namespace vellicor
