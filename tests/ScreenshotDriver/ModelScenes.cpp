/*
 * Builds the pictures of the model settings page, its quota tab, the add and edit model sheets,
 * the model library controls and the guide's model step. modelScenes() pairs each picture's name
 * and size with a function that makes a new widget when called. Pages and sheets get their actions
 * from a ModelSceneState, an app state in a scratch folder, while the page and the guide's step
 * show test state filled in by hand and passed through present() and apply(). The subscription
 * sheet alters the state it reads, so it has one of its own instead of the shared one.
 */
#include "ScreenshotScene.h"

#include "Shell/ShellDesktopServices.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/Models/CloudModelQuotaCard.h"
#include "Views/Models/ModelLibraryCard.h"
#include "Views/Models/ModelProfileSheet.h"
#include "Views/Models/ModelSettingsPage.h"
#include "Views/Onboarding/OnboardingModelCard.h"

#include "ModelSettingsActions.h"
#include "ModelSettingsTestState.h"
#include "OnboardingModelStepTestState.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPalette>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

// A state of its own in a scratch folder, for the pictures' pages and
// sheets to call; a picture presses nothing, so it only answers the reads.
// `accounts`, when given, is the ChatGPT accounts file the state finds.
class ModelSceneState final {
public:
    explicit ModelSceneState(const char* accounts = nullptr) {
        AppPathsEnvironment folders;
        folders.home = m_folder.path().toStdString();
        // The path is worked out from the same folders that the state is given below, so the file
        // lies where the state looks. It has to be written before AppModel::live runs.
        if (accounts) {
            const auto path = AppPaths::live(folders).chatGPTAccountsPath();
            std::filesystem::create_directories(path.parent_path());
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the state is built.
            std::ofstream(path) << accounts;
        }
        m_model = AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders);
    }

    AppModel& model() { return *m_model; }
    ModelSettingsPage::Actions pageActions() { return test::modelPageActions(*m_model); }
    ModelProfileSheet::Actions editorActions() { return test::modelEditorActions(*m_model); }

private:
    // Declared before m_model, so the folder exists when the state is built and is removed only
    // after the state is gone.
    QTemporaryDir m_folder;
    std::unique_ptr<AppModel> m_model;
};

// Kept to the end of the process: the pictures' widgets outlive their scenes.
ModelSceneState& modelSceneState() {
    // Built on first use and then shared by the model page, the add-model sheet and the guide's
    // model step. Scenes should not alter it, or a picture would depend on which ones came before.
    static auto* state = new ModelSceneState;
    return *state;
}

Date modelSceneNow() {
    // 2026-12-17 01:30 UTC, which is 09:30 in Shanghai. A fixed clock keeps times relative to now
    // the same on every run.
    return Date{std::chrono::seconds(1'797'471'000)};
}

LLMProfile modelSceneProfile(std::string id, LLMProfilePurpose purpose, std::int64_t priority,
                             std::string provider, std::string model) {
    LLMProfile profile;
    // The id has to be unique within a scene, since readiness texts and the selected profile refer
    // to it. Priorities count from 0 within each purpose, so an abstract chain of three has 0, 1
    // and 2 while the full-text chain starts again at 0.
    profile.id = std::move(id);
    profile.workflowID = "wf-1";
    profile.purpose = purpose;
    profile.priority = priority;
    profile.provider = LLMProvider{std::move(provider)};
    profile.model = std::move(model);
    profile.maxTokens = 1600;
    return profile;
}

// The model page over `state`, presented again when its own values change.
ModelSettingsPage* modelScenePage(const test::ModelSettingsTestState& state) {
    auto* page = new ModelSettingsPage(
        modelSceneState().pageActions(), [] { return std::string("scene"); }, modelSceneNow);
    // The handler holds a copy of the state, because the caller's state is a local that is gone by
    // the time the page reports a change. With the page as context, the connection ends when the
    // page does.
    QObject::connect(page, &ModelSettingsPage::valuesChanged, page,
                     [page, state] { page->apply(state.present(page->values())); });
    page->apply(state.present(page->values()));
    return page;
}

QWidget* modelScenePage() {
    test::ModelSettingsTestState state;
    state.selectWorkflow("wf-1", "机器学习与材料科学");
    state.editor.llmProfiles = {
        modelSceneProfile("cloud", LLMProfilePurpose::abstractAnalysis, 0, "mosswick_cloud",
                          "mosswick-cloud-auto"),
        modelSceneProfile("deepseek", LLMProfilePurpose::abstractAnalysis, 1, "deepseek", "deepseek-chat"),
        modelSceneProfile("local", LLMProfilePurpose::abstractAnalysis, 2, "ollama", "qwen2.5:14b"),
        modelSceneProfile("full", LLMProfilePurpose::fullTextAnalysis, 0, "deepseek", "deepseek-reasoner"),
    };
    // Keyed by profile id. Each of the four profiles gets a different text, so one picture covers
    // four readiness results.
    state.readiness = {
        {"cloud", "免配置"}, {"deepseek", "连接成功"}, {"local", "连接失败"}, {"full", "缺少密钥"}};
    auto* page = modelScenePage(state);
    // Index 1 is the "deepseek" profile, which the page already lists. The call follows the first
    // apply() in modelScenePage(state), so the page has its values by then.
    page->editorSaved(state.editor.llmProfiles[1], false);
    return detailColumnScene(page);
}

// The add-model sheet, with `source` (a tile's title) chosen when given.
QWidget* modelSceneEditor(const QString& source = {}) {
    auto profile = modelSceneProfile("new", LLMProfilePurpose::abstractAnalysis, 1, "mosswick_cloud",
                                     "mosswick-cloud-auto");
    auto* editor = new ModelProfileSheet(modelSceneState().editorActions(), profile, true, {}, modelSceneNow);
    if (!source.isEmpty()) {
        // Chosen once the sheet is open, as the user does: the sheet takes
        // the form's height.
        QTimer::singleShot(0, editor, [editor, source] {
            // Tiles are found by object name, for example "source:本地 Ollama", so the text must
            // equal the tile's title exactly. Without a match the sheet silently stays on its
            // first choice. The click needs a turn of the event loop before the picture is drawn.
            if (auto* card = editor->findChild<QAbstractButton*>(QStringLiteral("source:") + source)) {
                card->click();
            }
        });
    }
    return editor;
}

QWidget* modelSceneQuota() {
    test::ModelSettingsTestState state;
    state.selectWorkflow("wf-1", "机器学习与材料科学");
    CloudPoolSnapshot pool;
    // The figures add up: 620,000 used, 40,000 reserved and 340,000 remaining make the limit of
    // 1,000,000. Nothing here computes the remainder, so change them together.
    pool.quota.usedTokens = 620'000;
    pool.quota.reservedTokens = 40'000;
    pool.quota.tokenLimit = 1'000'000;
    pool.quota.remainingTokens = 340'000;
    // Midnight on 1 January 2027 in Shanghai, written in UTC.
    pool.quota.resetsAt = "2026-12-31T16:00:00Z";
    state.cloudPool.cloudPoolSnapshot = pool;
    // Set beside a snapshot on purpose of the scene's data: the page is given figures and an error
    // message at once.
    state.cloudPool.cloudPoolError = "云端模型服务暂不可用。";
    auto* page = modelScenePage(state);
    if (auto* tabs = page->findChild<WorkspaceTabs*>(QStringLiteral("modelPageTabs"))) {
        // The tab is chosen by a click, after the page has its values. The strip must have a
        // choice keyed "quota", as the button is used unchecked.
        tabs->choiceButton(QStringLiteral("quota"))->click();
    }
    return detailColumnScene(page);
}

QWidget* modelSceneSubscriptionEditor() {
    // Two accounts on this computer, the first signed in and active; the
    // sheet's opening read of them finds the same two.
    static auto& state = *new ModelSceneState(
        R"({"hostID":"urn:uuid:scene","pendingClientIDs":[],"activeID":"app_1a2b3c4d5e","accounts":[
            {"id":"app_1a2b3c4d5e","subject":"sa","email":"lin.wei@example.org","hasCredentials":true},
            {"id":"app_9f8e7d6c5b","subject":"sb","hasCredentials":false}]})");
    auto& model = state.model();
    // These fields repeat the accounts file above: same ids, subjects and sign-in flags, and no
    // e-mail for the second account. Keep both in step, or the sheet's opening read would replace
    // what is set here with something else.
    model.modelLibrary().update([](ModelLibraryState& fields) {
        fields.chatGPTAccounts = {{"app_1a2b3c4d5e", "sa", "lin.wei@example.org", true},
                                  {"app_9f8e7d6c5b", "sb", std::nullopt, false}};
        fields.activeChatGPTAccountID = "app_1a2b3c4d5e";
        fields.chatGPTMessage = "ChatGPT 已登录，已授权使用订阅额度。";
        fields.subscriptionModels = {{"gpt-5", "GPT-5", std::nullopt, std::nullopt}};
    });
    // Marks the subscription's credential as configured by its kind alone; no credential is
    // written here.
    model.modelEditor().update([](ModelEditorState& fields) {
        fields.configuredCredentialKinds = {LLMProvider::chatGPTSubscription().credentialKind()};
    });
    auto profile =
        modelSceneProfile("sub", LLMProfilePurpose::abstractAnalysis, 0, "chatgpt_subscription", "gpt-5");
    auto* editor = new ModelProfileSheet(state.editorActions(), profile, false, {}, modelSceneNow);
    if (auto* disclosure = editor->findChild<QWidget*>(QStringLiteral("accountControls"))) {
        // Takes the first button found anywhere under the account controls, so a button placed
        // ahead of the toggle would be clicked instead.
        if (auto* toggle = disclosure->findChild<QAbstractButton*>()) {
            toggle->click();
        }
    }
    return editor;
}

} // namespace

// Outside the unnamed namespace because the guide's scenes in OnboardingScenes.cpp use it as their
// model step too.
QWidget* onboardingModelStepContent() {
    auto* step = new OnboardingModelCard(test::onboardingModelStepActions(modelSceneState().model()));
    test::OnboardingModelStepTestState state;
    state.library.modelLibraryMessage = "模型库已更新至 12";
    state.editor.selectedProvider = LLMProvider{"deepseek"};
    state.editor.selectedLLMProfileID = "a1";
    state.editor.selectedCatalogModelID = "deepseek-chat";
    state.storeCredential();
    state.settings.unpaywallEmail = "lin.wei@example.org";
    // The derived values are written by hand, so they must agree with the fields above and with
    // each other.
    auto& derived = state.derived;
    derived.selectableProviders = {LLMProvider{"deepseek"}, LLMProvider{"ollama"},
                                   LLMProvider::mosswickCloud()};
    derived.abstractProfiles = {
        modelSceneProfile("a1", LLMProfilePurpose::abstractAnalysis, 0, "deepseek", "deepseek-chat"),
        modelSceneProfile("a2", LLMProfilePurpose::abstractAnalysis, 1, "mosswick_cloud",
                          "mosswick-cloud-auto")};
    derived.fullTextProfiles = {
        modelSceneProfile("f1", LLMProfilePurpose::fullTextAnalysis, 0, "deepseek", "deepseek-reasoner")};
    // Two abstract profiles and one full-text profile.
    derived.profileCount = 3;
    derived.abstractPosition = {true, true, false};
    // Names the first model of the abstract chain, which is "a1", the profile selected above.
    derived.settingsDescription = "当前正在编辑“摘要分析模型链路”第1个模型，在上方点击相应模型进行编辑。";
    derived.availableModels = {{"deepseek-chat", "DeepSeek Chat", std::nullopt, std::nullopt},
                               {"deepseek-reasoner", "DeepSeek Reasoner", std::nullopt, std::nullopt}};
    derived.credentialStatusText = "已存入钥匙串";
    derived.effectiveModelName = "deepseek-chat";
    derived.unpaywallStatusText = "已保存";
    derived.unpaywallSaved = true;
    derived.canDeleteUnpaywallEmail = true;
    step->apply(state.present());
    return step;
}

namespace {

QWidget* modelSceneOnboardingStep() {
    return detailColumnScene(onboardingModelStepContent());
}

QWidget* modelSceneLibraryControls() {
    auto* controls = new ModelLibraryCard;
    controls->apply({false, std::nullopt, "尚未配置模型库服务地址。"});
    // Leaves 60 of the scene's 480 px for what surrounds the card.
    controls->setFixedWidth(420);
    return detailColumnScene(controls);
}

} // namespace

// Sheets are listed with QSize(), which is an invalid size and not 0 by 0; the widgets wrapped by
// detailColumnScene have explicit sizes. The lambdas also pick the overload of modelScenePage and
// supply the default argument of modelSceneEditor.
std::vector<ScreenshotScene> modelScenes() {
    return {
        {QStringLiteral("models-page"), QSize(1240, 860), [] { return modelScenePage(); }},
        {QStringLiteral("models-editor-sources"), QSize(), [] { return modelSceneEditor(); }},
        {QStringLiteral("models-editor-cloud"), QSize(),
         [] { return modelSceneEditor(QStringLiteral("Mosswick 云端")); }},
        {QStringLiteral("models-editor-new-subscription"), QSize(),
         [] { return modelSceneEditor(QStringLiteral("ChatGPT 订阅")); }},
        {QStringLiteral("models-editor-api"), QSize(),
         [] { return modelSceneEditor(QStringLiteral("个人 API")); }},
        {QStringLiteral("models-editor-local"), QSize(),
         [] { return modelSceneEditor(QStringLiteral("本地 Ollama")); }},
        {QStringLiteral("models-quota"), QSize(1000, 640), [] { return modelSceneQuota(); }},
        {QStringLiteral("models-editor-subscription"), QSize(),
         [] { return modelSceneSubscriptionEditor(); }},
        {QStringLiteral("models-library-controls"), QSize(480, 200),
         [] { return modelSceneLibraryControls(); }},
        {QStringLiteral("onboarding-model-step"), QSize(1100, 1400),
         [] { return modelSceneOnboardingStep(); }},
    };
}

} // namespace vellicor::screenshots
