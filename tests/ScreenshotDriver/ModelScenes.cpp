#include "ScreenshotScene.h"

#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "Views/Models/CloudModelQuotaView.h"
#include "Views/Models/ModelLibraryControls.h"
#include "Views/Models/ModelProfileEditor.h"
#include "Views/Models/ModelSettingsOperations.h"
#include "Views/Models/ModelSettingsPage.h"
#include "Views/Onboarding/OnboardingModelStep.h"
#include "Views/Onboarding/OnboardingModelStepOperations.h"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPalette>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

// A picture saves, tests and signs in nothing.
class IdleModelSettingsOperations final : public ModelSettingsOperations {
public:
    void reorderModelProfile(const LLMProfile&, int, Done) override {}
    void deleteModelProfile(const LLMProfile&, Done) override {}
    std::string defaultBaseURL(const LLMProvider& provider) const override {
        return provider.defaultBaseURL();
    }
    ModelEditorContext editorContext() const override {
        ModelEditorContext context;
        context.defaultBaseURL = [](const LLMProvider& provider) { return provider.defaultBaseURL(); };
        context.chatGPT = chatGPT;
        context.configuredCredentialKinds = configuredCredentialKinds;
        context.subscriptionModels = subscriptionModels;
        return context;
    }
    std::optional<ModelConnectionCheck> currentConnectionCheck(const LLMProfile&) const override {
        return std::nullopt;
    }
    ModelConnectionSignature connectionSignature(const LLMProfile&) const override { return {}; }
    void testModelDraft(const LLMProfile&, const std::string&, Done) override {}
    void saveModelDraft(const LLMProfile&, const std::string&, Saved) override {}
    void recordConnectionCheck(const std::string&, const ModelConnectionCheck&) override {}
    void clearModelCredential(const LLMProvider&, Done) override {}
    void signInToChatGPT(std::optional<std::string>) override {}
    void selectChatGPTAccount(const std::string&) override {}
    void signOutOfChatGPT() override {}
    void refreshSubscriptionModels() override {}
    void cancelChatGPTSignIn() override {}
    void restoreChatGPTAccounts(std::function<void()>) override {}
    void loadCloudPool() override {}
    void refreshModelLibrary() override {}
    void openURL(const QUrl&) override {}

    // What a scene's sheet shows of the accounts.
    ChatGPTAccountsSnapshot chatGPT;
    std::set<SharedCredentialKind> configuredCredentialKinds;
    std::vector<ProviderModelOption> subscriptionModels;
};

// The guide's model step changes nothing in a picture.
class IdleOnboardingModelStepOperations final : public OnboardingModelStepOperations {
public:
    void refreshModelLibrary() override {}
    void selectConnectionType(bool) override {}
    void selectProvider(const std::string&) override {}
    void signInToChatGPT(std::optional<std::string>) override {}
    void selectChatGPTAccount(const std::string&) override {}
    void cancelChatGPTSignIn() override {}
    void signOutOfChatGPT() override {}
    void refreshSubscriptionModels() override {}
    void openURL(const QUrl&) override {}
    void selectCatalogModel(const std::string&) override {}
    void setUseCustomModelSettings(bool) override {}
    void setCustomModelName(const std::string&) override {}
    void setBaseURL(const std::string&) override {}
    void setModelTemperature(double) override {}
    void restoreRecommendedTemperature() override {}
    void setAPIKeyDraft(const std::string&) override {}
    void updateProviderCredential() override {}
    void clearProviderCredential() override {}
    void testConnection() override {}
    void addLLMProfile(LLMProfilePurpose) override {}
    void selectLLMProfile(const std::string&) override {}
    void moveSelectedLLMProfile(int) override {}
    void removeSelectedLLMProfile() override {}
    void setUnpaywallEmail(const std::string&) override {}
    void deleteUnpaywallEmail() override {}
};

IdleModelSettingsOperations& modelSceneOperations() {
    static IdleModelSettingsOperations operations;
    return operations;
}

Date modelSceneNow() {
    return Date{std::chrono::seconds(1'797'471'000)};
}

LLMProfile modelSceneProfile(std::string id, LLMProfilePurpose purpose, std::int64_t priority,
                             std::string provider, std::string model) {
    LLMProfile profile;
    profile.id = std::move(id);
    profile.workflowID = "wf-1";
    profile.purpose = purpose;
    profile.priority = priority;
    profile.provider = LLMProvider{std::move(provider)};
    profile.model = std::move(model);
    profile.maxTokens = 1600;
    return profile;
}

QWidget* modelSceneFrame(QWidget* content) {
    auto* frame = new QWidget;
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, WorkspaceTheme::background().resolved(palette));
    frame->setPalette(palette);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 24, 24, 24);
    content->setParent(frame);
    layout->addWidget(content);
    return frame;
}

QWidget* modelScenePage() {
    auto* page = new ModelSettingsPage(
        modelSceneOperations(), [] { return std::string("scene"); }, modelSceneNow);
    ModelSettingsSnapshot state;
    state.selectedWorkflowID = "wf-1";
    state.workflowName = "机器学习与材料科学";
    state.profiles = {
        modelSceneProfile("cloud", LLMProfilePurpose::abstractAnalysis, 0, "mosswick_cloud",
                          "mosswick-cloud-auto"),
        modelSceneProfile("deepseek", LLMProfilePurpose::abstractAnalysis, 1, "deepseek", "deepseek-chat"),
        modelSceneProfile("local", LLMProfilePurpose::abstractAnalysis, 2, "ollama", "qwen2.5:14b"),
        modelSceneProfile("full", LLMProfilePurpose::fullTextAnalysis, 0, "deepseek", "deepseek-reasoner"),
    };
    state.readiness = {
        {"cloud", "免配置"}, {"deepseek", "连接成功"}, {"local", "连接失败"}, {"full", "缺少密钥"}};
    page->apply(state);
    page->editorSaved(state.profiles[1], false);
    return modelSceneFrame(page);
}

QWidget* modelSceneEditor(bool chooseAPI) {
    auto profile = modelSceneProfile("new", LLMProfilePurpose::abstractAnalysis, 1, "mosswick_cloud",
                                     "mosswick-cloud-auto");
    auto* editor = new ModelProfileEditor(modelSceneOperations(), profile, true, {}, modelSceneNow);
    if (chooseAPI) {
        if (auto* card = editor->findChild<QAbstractButton*>(QStringLiteral("source:个人 API"))) {
            card->click();
        }
    }
    return modelSceneFrame(editor);
}

QWidget* modelSceneQuota() {
    auto* page = new ModelSettingsPage(
        modelSceneOperations(), [] { return std::string("scene"); }, modelSceneNow);
    ModelSettingsSnapshot state;
    state.selectedWorkflowID = "wf-1";
    state.workflowName = "机器学习与材料科学";
    CloudPoolSnapshot pool;
    pool.quota.usedTokens = 620'000;
    pool.quota.reservedTokens = 40'000;
    pool.quota.tokenLimit = 1'000'000;
    pool.quota.remainingTokens = 340'000;
    pool.quota.resetsAt = "2026-12-31T16:00:00Z";
    state.cloudPool.cloudPoolSnapshot = pool;
    state.cloudPool.cloudPoolError = "云端模型服务暂不可用。";
    page->apply(state);
    if (auto* tabs = page->findChild<WorkspaceTabs*>(QStringLiteral("modelPageTabs"))) {
        tabs->choiceButton(QStringLiteral("quota"))->click();
    }
    return modelSceneFrame(page);
}

QWidget* modelSceneSubscriptionEditor() {
    auto& operations = modelSceneOperations();
    operations.chatGPT.accounts = {{"app_1a2b3c4d5e", "sa", "lin.wei@example.org", true},
                                   {"app_9f8e7d6c5b", "sb", std::nullopt, false}};
    operations.chatGPT.activeAccountID = "app_1a2b3c4d5e";
    operations.chatGPT.tokenStored = true;
    operations.chatGPT.message = "ChatGPT 已登录，已授权使用订阅额度。";
    operations.configuredCredentialKinds = {LLMProvider::chatGPTSubscription().credentialKind()};
    operations.subscriptionModels = {{"gpt-5", "GPT-5", std::nullopt, std::nullopt}};
    auto profile =
        modelSceneProfile("sub", LLMProfilePurpose::abstractAnalysis, 0, "chatgpt_subscription", "gpt-5");
    auto* editor = new ModelProfileEditor(operations, profile, false, {}, modelSceneNow);
    if (auto* disclosure = editor->findChild<QWidget*>(QStringLiteral("accountControls"))) {
        if (auto* toggle = disclosure->findChild<QAbstractButton*>()) {
            toggle->click();
        }
    }
    auto* frame = modelSceneFrame(editor);
    operations.chatGPT = {};
    operations.configuredCredentialKinds.clear();
    operations.subscriptionModels.clear();
    return frame;
}

} // namespace

QWidget* onboardingModelStepContent() {
    static IdleOnboardingModelStepOperations operations;
    auto* step = new OnboardingModelStep(operations);
    OnboardingModelStepSnapshot snapshot;
    snapshot.library.message = "模型库已更新至 12";
    snapshot.connection.selectedProvider = LLMProvider{"deepseek"};
    snapshot.connection.selectableProviders = {LLMProvider{"deepseek"}, LLMProvider{"ollama"},
                                               LLMProvider::mosswickCloud()};
    snapshot.abstractProfiles = {
        modelSceneProfile("a1", LLMProfilePurpose::abstractAnalysis, 0, "deepseek", "deepseek-chat"),
        modelSceneProfile("a2", LLMProfilePurpose::abstractAnalysis, 1, "mosswick_cloud",
                          "mosswick-cloud-auto")};
    snapshot.fullTextProfiles = {
        modelSceneProfile("f1", LLMProfilePurpose::fullTextAnalysis, 0, "deepseek", "deepseek-reasoner")};
    snapshot.selectedProfileID = "a1";
    snapshot.profileCount = 3;
    snapshot.abstractPosition = {true, true, false};
    snapshot.settingsDescription = "当前正在编辑“摘要分析模型链路”第1个模型，在上方点击相应模型进行编辑。";
    snapshot.availableModels = {{"deepseek-chat", "DeepSeek Chat", std::nullopt, std::nullopt},
                                {"deepseek-reasoner", "DeepSeek Reasoner", std::nullopt, std::nullopt}};
    snapshot.selectedCatalogModelID = "deepseek-chat";
    snapshot.allowsAdvancedModelSettings = true;
    snapshot.credentialStored = true;
    snapshot.credentialStatusText = "已存入钥匙串";
    snapshot.effectiveModelName = "deepseek-chat";
    snapshot.unpaywallEmail = "lin.wei@example.org";
    snapshot.unpaywallStatusText = "已保存";
    snapshot.unpaywallSaved = true;
    snapshot.canDeleteUnpaywallEmail = true;
    step->apply(snapshot);
    return step;
}

namespace {

QWidget* modelSceneOnboardingStep() {
    return modelSceneFrame(onboardingModelStepContent());
}

QWidget* modelSceneLibraryControls() {
    auto* controls = new ModelLibraryControls;
    controls->apply({false, std::nullopt, "尚未配置模型库服务地址。"});
    controls->setFixedWidth(420);
    return modelSceneFrame(controls);
}

} // namespace

std::vector<ScreenshotScene> modelScenes() {
    return {
        {QStringLiteral("models-page"), QSize(1240, 860), [] { return modelScenePage(); }},
        {QStringLiteral("models-editor-sources"), QSize(640, 560), [] { return modelSceneEditor(false); }},
        {QStringLiteral("models-editor-api"), QSize(640, 700), [] { return modelSceneEditor(true); }},
        {QStringLiteral("models-quota"), QSize(1000, 640), [] { return modelSceneQuota(); }},
        {QStringLiteral("models-editor-subscription"), QSize(640, 820),
         [] { return modelSceneSubscriptionEditor(); }},
        {QStringLiteral("models-library-controls"), QSize(480, 200),
         [] { return modelSceneLibraryControls(); }},
        {QStringLiteral("onboarding-model-step"), QSize(1100, 1400),
         [] { return modelSceneOnboardingStep(); }},
    };
}

} // namespace vellicor::screenshots
