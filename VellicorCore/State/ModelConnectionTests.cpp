#include "State/ModelEditorConcern.h"

#include "Pipeline/AppPipeline.h"
#include "Pipeline/CoreServices.h"
#include "Platform/AppError.h"
#include "Platform/UnicodeText.h"
#include "State/MessagesConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/SharedCredentialService.h"

#include <utility>

namespace vellicor {

namespace {

// The test asks for a short answer whatever the profile's own limit.
constexpr std::int64_t connectionTestMaxTokens = 200;

} // namespace

ModelConnectionSignature ModelEditorConcern::modelConnectionSignature(const LLMProfile& profile) const {
    ModelConnectionSignature signature;
    signature.provider = profile.provider;
    signature.model = profile.model;
    signature.baseURL = profile.baseURL;
    signature.temperature = profile.temperature;
    signature.maxTokens = profile.maxTokens;
    const auto& revisions = state().modelCredentialRevisions;
    const auto revision = revisions.find(profile.provider.credentialKind());
    signature.credentialRevision = revision == revisions.end() ? 0 : revision->second;
    if (profile.provider.id() == "chatgpt_subscription") {
        signature.accountID = m_library.state().activeChatGPTAccountID;
    }
    return signature;
}

std::optional<ModelConnectionCheck>
ModelEditorConcern::currentConnectionCheck(const LLMProfile& profile) const {
    const auto& checks = state().modelConnectionChecks;
    const auto found = checks.find(profile.id);
    if (found == checks.end() || found->second.signature != modelConnectionSignature(profile)) {
        return std::nullopt;
    }
    return found->second;
}

std::string ModelEditorConcern::modelReadinessText(const LLMProfile& profile) const {
    if (!profile.enabled) {
        return "已停用";
    }
    if (trimmed(profile.model).empty()) {
        return "待配置";
    }
    if (profile.provider.requiresCredential() &&
        !state().configuredCredentialKinds.contains(profile.provider.credentialKind())) {
        return profile.provider.id() == "chatgpt_subscription" ? "待登录" : "缺少密钥";
    }
    if (const auto check = currentConnectionCheck(profile)) {
        return check->error ? "连接失败" : "连接成功";
    }
    return profile.provider.id() == "mosswick_cloud" ? "免配置" : "未测试";
}

void ModelEditorConcern::recordModelConnectionCheck(const std::string& profileID,
                                                    ModelConnectionCheck check) {
    update([&](ModelEditorState& fields) { fields.modelConnectionChecks[profileID] = std::move(check); });
}

QCoro::Task<> ModelEditorConcern::testConnection() {
    const auto owner = context().messages().owner();
    update([](ModelEditorState& fields) { fields.isTestingConnection = true; });
    const auto provider = state().selectedProvider;
    const auto workflowID = selectedWorkflowID().value_or(std::string());
    const auto existing = selectedEditableLLMProfile(previewLLMProfiles(workflowID));
    const Date now = context().now();

    LLMProfile profile;
    profile.id = existing ? existing->id : context().environment().makeUUID();
    profile.workflowID = workflowID;
    profile.priority = existing ? existing->priority : 0;
    profile.purpose = LLMProfilePurpose::abstractAnalysis;
    profile.provider = provider;
    profile.model = effectiveModelName();
    profile.baseURL = normalizedBaseURL();
    profile.temperature = effectiveTemperature();
    profile.apiKeyRef = existing ? existing->apiKeyRef : defaultCredentialReference(provider);
    profile.maxTokens = connectionTestMaxTokens;
    profile.enabled = true;
    profile.createdAt = existing ? existing->createdAt : now;
    profile.updatedAt = now;

    std::optional<std::string> failure;
    try {
        if (const auto refusal = insecureBaseURLRefusal(profile.baseURL.value_or(std::string()))) {
            throw AppError::configuration(*refusal);
        }
        auto key = trimmed(state().apiKeyDraft);
        if (key.empty()) {
            auto read = [credentials = context().services().credentialService,
                         kind = provider.credentialKind()](std::stop_token) {
                return credentials->secret(kind);
            };
            const auto stored = co_await context().run(std::move(read));
            key = stored ? trimmed(*stored) : std::string();
            if (key.empty() && provider.requiresCredential()) {
                throw AppError::configuration("请先输入或保存 " + provider.displayName() + " 的 API Key。");
            }
        }
        auto send = [pipeline = context().services().pipeline, profile, key](std::stop_token stop) {
            pipeline->testConnection(profile, key, std::move(stop));
        };
        co_await context().run(context().stopToken(), std::move(send));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        context().messages().setErrorBannerMessage(failure, owner);
    } else {
        context().messages().setStatusBannerMessage("模型连接成功。", owner);
        context().messages().setErrorBannerMessage(std::nullopt, owner);
    }
    update([](ModelEditorState& fields) { fields.isTestingConnection = false; });
}

QCoro::Task<> ModelEditorConcern::testModelDraft(LLMProfile draft, std::string credential) {
    validateModelDraft(draft, credential);
    auto key = trimmed(credential);
    if (key.empty() && draft.provider.requiresCredential()) {
        auto read = [credentials = context().services().credentialService,
                     kind = draft.provider.credentialKind()](std::stop_token) {
            return credentials->secret(kind);
        };
        const auto stored = co_await context().run(std::move(read));
        key = stored ? trimmed(*stored) : std::string();
        if (key.empty()) {
            throw AppError::configuration("未找到可用凭证，请重新登录或填写 API Key。");
        }
    }
    draft.maxTokens = connectionTestMaxTokens;
    auto send = [pipeline = context().services().pipeline, draft, key](std::stop_token stop) {
        pipeline->testConnection(draft, key, std::move(stop));
    };
    co_await context().run(context().stopToken(), std::move(send));
}

} // namespace vellicor
