#include "State/DerivedState.h"

#include "Cloud/TopicTrackingStore.h"
#include "Platform/UnicodeText.h"
#include "State/ApplicationSettingsConcern.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/LoadedDataConcern.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelLibraryConcern.h"
#include "State/ModelProfileChain.h"
#include "State/PipelineStore.h"
#include "State/ResearchConcern.h"
#include "State/WorkflowStore.h"

#include <algorithm>

namespace vellicor {

namespace {

std::vector<LLMProfile> derivedProfilesOf(const std::vector<LLMProfile>& profiles,
                                          LLMProfilePurpose purpose) {
    std::vector<LLMProfile> chosen;
    std::copy_if(profiles.begin(), profiles.end(), std::back_inserter(chosen),
                 [&](const LLMProfile& profile) { return profile.purpose == purpose; });
    return chosen;
}

} // namespace

bool DerivedState::canDeleteSelectedWorkflow() const {
    return m_parts.workflows.state().selectedWorkflow().has_value() && !workflowDeletionUnavailableReason();
}

std::optional<std::string> DerivedState::workflowDeletionUnavailableReason() const {
    const auto& store = m_parts.workflows.state();
    const auto& pipeline = m_parts.pipeline.state();
    if (!store.selectedWorkflow()) {
        return "当前没有可删除的工作流。";
    }
    if (store.isLoadingWorkflowDeletionPreview) {
        return "正在准备删除确认信息，请稍后。";
    }
    if (store.isDeletingWorkflow) {
        return "工作流删除中，请稍后。";
    }
    if (store.isSaving) {
        return "工作流保存中，请稍后再删除。";
    }
    if (pipeline.isPipelineBusy()) {
        return "当前工作流正在运行任务，请等待任务结束后再删除。";
    }
    if (pipeline.isSyncingZoteroLibrary) {
        return "当前正在同步 Zotero，请稍后再删除。";
    }
    return std::nullopt;
}

// The chain as the workflow's save would store it: the profile open in the
// editor carries the editor's values, so the chain lists, the module rules
// and the readiness never lag behind a provider, model or key just chosen.
std::vector<LLMProfile> DerivedState::llmProfilesForDisplay() const {
    const auto& workflowID = m_parts.workflows.state().selectedWorkflowID;
    if (!workflowID) {
        return {};
    }
    return m_parts.modelProfileChain.previewLLMProfiles(*workflowID);
}

std::vector<LLMProfile> DerivedState::abstractLLMProfilesForDisplay() const {
    return derivedProfilesOf(llmProfilesForDisplay(), LLMProfilePurpose::abstractAnalysis);
}

std::vector<LLMProfile> DerivedState::fullTextLLMProfilesForDisplay() const {
    return derivedProfilesOf(llmProfilesForDisplay(), LLMProfilePurpose::fullTextAnalysis);
}

std::optional<LLMProfile>
DerivedState::selectedDisplayProfile(const std::vector<LLMProfile>& profiles) const {
    const auto& selected = m_parts.modelEditor.state().selectedLLMProfileID;
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&](const LLMProfile& profile) { return selected == profile.id; });
    return found == profiles.end() ? std::nullopt : std::optional(*found);
}

std::string DerivedState::selectedLLMProfileSettingsDescription() const {
    const auto profile = selectedDisplayProfile(llmProfilesForDisplay());
    if (!profile) {
        return "请先在上方点击一个模型进行编辑。";
    }
    const char* chain = profile->purpose == LLMProfilePurpose::fullTextAnalysis ? "全文 PDF 分析模型链路"
                                                                                : "摘要分析模型链路";
    return std::string("当前正在编辑“") + chain + "”第" + std::to_string(profile->priority + 1) +
           "个模型，在上方点击相应模型进行编辑。";
}

bool DerivedState::selectedLLMProfileMatchesPurpose(LLMProfilePurpose purpose) const {
    const auto profile = selectedDisplayProfile(llmProfilesForDisplay());
    return profile && profile->purpose == purpose;
}

bool DerivedState::selectedLLMProfileIsFirst(LLMProfilePurpose purpose) const {
    return selectedLLMProfileIsAtEnd(purpose, true);
}

bool DerivedState::selectedLLMProfileIsLast(LLMProfilePurpose purpose) const {
    return selectedLLMProfileIsAtEnd(purpose, false);
}

bool DerivedState::selectedLLMProfileIsAtEnd(LLMProfilePurpose purpose, bool first) const {
    const auto profiles = llmProfilesForDisplay();
    const auto profile = selectedDisplayProfile(profiles);
    if (!profile || profile->purpose != purpose) {
        return true;
    }
    const auto chain = derivedProfilesOf(profiles, purpose);
    return !chain.empty() && (first ? chain.front() : chain.back()).id == profile->id;
}

bool DerivedState::hasRunnableAbstractAnalysisModel() const {
    const auto& kinds = m_parts.modelEditor.state().configuredCredentialKinds;
    const auto profiles = abstractLLMProfilesForDisplay();
    // A disabled profile never runs, so it cannot make a module available.
    return std::any_of(profiles.begin(), profiles.end(), [&](const LLMProfile& profile) {
        return profile.enabled &&
               (!profile.provider.requiresCredential() || kinds.contains(profile.provider.credentialKind()));
    });
}

bool DerivedState::isReportModuleSelectable(ReportModule module) const {
    return hasRunnableAbstractAnalysisModel() &&
           m_parts.research.state().isFullTextReportModuleSelectable(module);
}

std::vector<ProviderModelOption> DerivedState::availableModels() const {
    const auto& editor = m_parts.modelEditor.state();
    const auto& provider = editor.selectedProvider.id();
    if (provider == "mosswick_cloud") {
        return {ProviderModelOption{"mosswick-cloud-auto", "自动选择", std::nullopt, std::nullopt}};
    }
    std::vector<ProviderModelOption> models;
    if (provider == "chatgpt_subscription") {
        models = m_parts.modelLibrary.state().subscriptionModels;
    } else if (const auto definition = editor.selectedProvider.definition()) {
        models = definition->models;
    }
    const auto& saved = editor.selectedCatalogModelID;
    if (!saved.empty() && std::none_of(models.begin(), models.end(),
                                       [&](const ProviderModelOption& model) { return model.id == saved; })) {
        models.push_back(ProviderModelOption{saved, saved + "（已保存）", std::nullopt, std::nullopt});
    }
    return models;
}

std::string DerivedState::providerCredentialStatusText() const {
    const auto& editor = m_parts.modelEditor.state();
    const auto& provider = editor.selectedProvider;
    if (provider.id() == "chatgpt_subscription") {
        const auto& library = m_parts.modelLibrary.state();
        if (library.activeChatGPTAccountID) {
            for (const auto& account : library.chatGPTAccounts) {
                if (account.id == *library.activeChatGPTAccountID) {
                    return account.label() + " 已授权使用 ChatGPT 订阅额度；可用性以连接测试为准。";
                }
            }
        }
        return editor.configuredCredentialKinds.contains(SharedCredentialKind::chatGPTSubscriptionToken())
                   ? "已有手动订阅 Token；建议使用 ChatGPT 登录以自动续期。"
                   : "请使用 ChatGPT 登录并授权使用订阅额度。";
    }
    if (provider.id() == "mosswick_cloud") {
        return "无需 API Key：登录云端账号后即可使用；摘要和抽样的全文页面会发送到云端服务进行分析。";
    }
    if (!provider.requiresCredential()) {
        return "本地直连（无需 API Key）";
    }
    return editor.configuredCredentialKinds.contains(provider.credentialKind()) ? "已存入钥匙串" : "未配置";
}

std::string DerivedState::unpaywallEmailSaveStatusText() const {
    const auto draft = trimmed(m_parts.applicationSettings.state().unpaywallEmail);
    if (draft.empty()) {
        return "未填写";
    }
    return unpaywallEmailSaveStatusIsSaved() ? "已保存" : "待保存";
}

bool DerivedState::unpaywallEmailSaveStatusIsSaved() const {
    const auto draft = trimmed(m_parts.applicationSettings.state().unpaywallEmail);
    return !draft.empty() && draft == trimmed(m_parts.loadedData.state().loadedAppSettings.unpaywallEmail);
}

bool DerivedState::canDeleteUnpaywallEmail() const {
    return !isBlank(m_parts.applicationSettings.state().unpaywallEmail) ||
           !isBlank(m_parts.loadedData.state().loadedAppSettings.unpaywallEmail);
}

bool DerivedState::hasTrackingSubscription() const {
    const auto& selected = m_parts.workflows.state().selectedWorkflowID;
    if (!selected) {
        return false;
    }
    const auto tracking = m_parts.topicTracking.state();
    if (tracking.boundWorkflowIDs.contains(*selected)) {
        return true;
    }
    if (!tracking.snapshot) {
        return false;
    }
    return std::any_of(tracking.snapshot->topics.begin(), tracking.snapshot->topics.end(),
                       [&](const TrackingTopic& topic) { return topic.workflowId == selected; });
}

SubscriptionRouteState DerivedState::subscriptionRouteState() const {
    auto kinds = WorkflowRules::subscriptionRoutes(m_parts.journalSubscriptions.state().journalSources);
    if (hasTrackingSubscription()) {
        kinds.insert(SubscriptionRouteKind::tracking);
    }
    std::vector<SubscriptionRouteKind> ordered(kinds.begin(), kinds.end());
    std::sort(ordered.begin(), ordered.end(),
              [](SubscriptionRouteKind a, SubscriptionRouteKind b) { return enumText(a) < enumText(b); });
    if (ordered.empty()) {
        return SubscriptionRouteState::none();
    }
    if (ordered.size() == 1) {
        return SubscriptionRouteState::single(ordered.front());
    }
    return SubscriptionRouteState::mixed(std::move(ordered));
}

std::optional<std::string> DerivedState::subscriptionRouteStatusText() const {
    if (m_parts.journalSubscriptions.state().hasMultipleThemeSubscriptions()) {
        return "当前工作流包含多条历史主题订阅，请先删除到只剩 1 条后再继续编辑。";
    }
    const auto route = subscriptionRouteState();
    switch (route.state) {
    case SubscriptionRouteState::Case::none:
        return std::nullopt;
    case SubscriptionRouteState::Case::single:
        return std::string("当前工作流已选择") + WorkflowRules::routeLabel(route.kinds.front()) +
               "，其余订阅方式已禁用。切换前请先移除现有订阅。";
    case SubscriptionRouteState::Case::mixed:
        break;
    }
    std::string labels;
    for (const auto kind : route.kinds) {
        labels += (labels.empty() ? "" : " + ") + std::string(WorkflowRules::routeLabel(kind));
    }
    return "当前工作流同时包含" + labels + "链路。请先删除到只剩一种链路后再继续编辑订阅。";
}

} // namespace vellicor
