#include "ScreenshotScene.h"

#include "Shell/WorkspaceTheme.h"
#include "Views/Models/ModelProfileEditor.h"
#include "Views/Models/ModelSettingsOperations.h"
#include "Views/Models/ModelSettingsPage.h"

#include <chrono>
#include <optional>
#include <string>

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
    void loadCloudPool() override {}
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

} // namespace

std::vector<ScreenshotScene> modelScenes() {
    return {
        {QStringLiteral("models-page"), QSize(1240, 860), [] { return modelScenePage(); }},
        {QStringLiteral("models-editor-sources"), QSize(640, 560), [] { return modelSceneEditor(false); }},
        {QStringLiteral("models-editor-api"), QSize(640, 700), [] { return modelSceneEditor(true); }},
    };
}

} // namespace vellicor::screenshots
