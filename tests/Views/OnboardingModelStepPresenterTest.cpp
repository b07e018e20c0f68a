#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

OnboardingModelStepSnapshot stepWithProvider(const std::string& provider) {
    OnboardingModelStepSnapshot snapshot;
    snapshot.connection.selectedProvider = LLMProvider{provider};
    snapshot.allowsAdvancedModelSettings = provider != "mosswick_cloud" && provider != "chatgpt_subscription";
    snapshot.effectiveModelName = "some-model";
    snapshot.credentialStatusText = "未配置";
    return snapshot;
}

TEST(OnboardingModelStepPresenterTest, TheModelCardShowsTheRowsOfItsProvider) {
    struct Row {
        const char* provider;
        bool cloudNote;
        bool credentialRow;
        QString credentialTitle;
        QString storeTitle;
        bool customToggle;
        bool temperature;
    };
    const std::array rows{
        Row{"mosswick_cloud", true, false, QStringLiteral("全局 API Key"), QStringLiteral("存入 API Key"),
            false, false},
        Row{"chatgpt_subscription", false, true, QStringLiteral("订阅 Access Token"),
            QStringLiteral("存入 Token"), false, false},
        Row{"deepseek", false, true, QStringLiteral("全局 API Key"), QStringLiteral("存入 API Key"), true,
            true},
        Row{"ollama", false, false, QStringLiteral("全局 API Key"), QStringLiteral("存入 API Key"), true,
            true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.provider);
        const auto card = OnboardingModelStepPresenter::modelCard(stepWithProvider(row.provider));
        EXPECT_EQ(card.showsCloudNote, row.cloudNote);
        EXPECT_EQ(card.showsCredentialRow, row.credentialRow);
        EXPECT_EQ(card.showsCredentialButtons, row.credentialRow);
        if (row.credentialRow) {
            EXPECT_EQ(card.credentialTitle, row.credentialTitle);
            EXPECT_EQ(card.storeTitle, row.storeTitle);
        }
        EXPECT_EQ(card.showsCustomToggle, row.customToggle);
        EXPECT_FALSE(card.showsCustomFields);
        EXPECT_EQ(card.showsTemperature, row.temperature);
        EXPECT_EQ(card.testTitle, QStringLiteral("测试连接"));
    }
}

TEST(OnboardingModelStepPresenterTest, TheCredentialAndTestButtonsFollowTheDraftAndTheFlags) {
    auto snapshot = stepWithProvider("chatgpt_subscription");
    snapshot.apiKeyDraft = "  \n ";
    auto card = OnboardingModelStepPresenter::modelCard(snapshot);
    EXPECT_FALSE(card.storeEnabled) << "spaces only count as empty";
    EXPECT_FALSE(card.clearEnabled);
    EXPECT_TRUE(card.credentialFieldEnabled);
    EXPECT_EQ(card.clearTitle, QStringLiteral("清除 Token"));
    EXPECT_EQ(card.credentialPlaceholder, QStringLiteral("粘贴授权使用 ChatGPT 订阅额度的 access_token"));

    snapshot.credentialStored = true;
    card = OnboardingModelStepPresenter::modelCard(snapshot);
    EXPECT_TRUE(card.clearEnabled);
    EXPECT_FALSE(card.credentialFieldEnabled) << "a stored credential locks the empty field";
    snapshot.apiKeyDraft = "token";
    snapshot.isTestingConnection = true;
    card = OnboardingModelStepPresenter::modelCard(snapshot);
    EXPECT_TRUE(card.storeEnabled);
    EXPECT_TRUE(card.credentialFieldEnabled);
    EXPECT_EQ(card.testTitle, QStringLiteral("测试中..."));
    EXPECT_FALSE(card.testEnabled);

    auto custom = stepWithProvider("deepseek");
    custom.useAdvancedModelSettings = true;
    card = OnboardingModelStepPresenter::modelCard(custom);
    EXPECT_TRUE(card.showsCustomFields);
    EXPECT_FALSE(card.modelPickerEnabled);
}

TEST(OnboardingModelStepPresenterTest, AFixedTemperatureLocksTheFieldAndSaysItsValue) {
    auto snapshot = stepWithProvider("moonshot");
    snapshot.effectiveModelName = " Kimi-K2.5-preview ";
    auto card = OnboardingModelStepPresenter::modelCard(snapshot);
    EXPECT_FALSE(card.temperatureEnabled);
    ASSERT_TRUE(card.fixedTemperatureText.has_value());
    EXPECT_TRUE(card.fixedTemperatureText->startsWith(QStringLiteral("固定为 ")));

    snapshot.effectiveModelName = "plain-model";
    card = OnboardingModelStepPresenter::modelCard(snapshot);
    EXPECT_TRUE(card.temperatureEnabled);
    EXPECT_FALSE(card.fixedTemperatureText.has_value());
}

TEST(OnboardingModelStepPresenterTest, TheChainCardsEnableMovesOnlyForTheSelectedProfilesPurpose) {
    LLMProfile first;
    first.id = "a1";
    first.priority = 0;
    first.provider = LLMProvider::mosswickCloud();
    first.model = "anything";
    LLMProfile second;
    second.id = "a2";
    second.priority = 1;
    second.provider = LLMProvider{"deepseek"};
    second.model = "deepseek-chat";
    OnboardingModelStepSnapshot snapshot;
    snapshot.abstractProfiles = {first, second};
    snapshot.selectedProfileID = "a2";
    snapshot.connection.selectedProvider = LLMProvider{"deepseek"};
    snapshot.effectiveModelName = "deepseek-chat";
    snapshot.profileCount = 2;
    snapshot.abstractPosition = {true, false, true};
    snapshot.fullTextPosition = {false, true, true};

    const auto view = OnboardingModelStepPresenter::present(snapshot);
    ASSERT_EQ(view.abstractChain.rows.size(), 2u);
    EXPECT_EQ(view.abstractChain.rows[0].number, QStringLiteral("1"));
    EXPECT_EQ(view.abstractChain.rows[0].caption, QStringLiteral("云端自动调配"));
    EXPECT_EQ(view.abstractChain.rows[1].caption, QStringLiteral("deepseek-chat"));
    EXPECT_FALSE(view.abstractChain.rows[0].highlighted);
    EXPECT_TRUE(view.abstractChain.rows[1].highlighted);
    EXPECT_TRUE(view.abstractChain.canMoveUp);
    EXPECT_FALSE(view.abstractChain.canMoveDown);
    EXPECT_TRUE(view.abstractChain.canDelete);
    EXPECT_TRUE(view.fullTextChain.isEmpty);
    EXPECT_FALSE(view.fullTextChain.canMoveUp);
    EXPECT_FALSE(view.fullTextChain.canMoveDown);
    EXPECT_FALSE(view.fullTextChain.canDelete);
    EXPECT_EQ(view.fullTextChain.title, QStringLiteral("全文 PDF 分析模型链"));

    snapshot.profileCount = 1;
    EXPECT_FALSE(
        OnboardingModelStepPresenter::chainCard(snapshot, LLMProfilePurpose::abstractAnalysis).canDelete)
        << "the workflow's last profile stays";
}

TEST(OnboardingModelStepPresenterTest, TheUnpaywallRowLocksAStoredAddress) {
    OnboardingModelStepSnapshot snapshot;
    snapshot.unpaywallStatusText = "已保存";
    snapshot.unpaywallSaved = true;
    snapshot.canDeleteUnpaywallEmail = true;
    auto view = OnboardingModelStepPresenter::unpaywall(snapshot);
    EXPECT_FALSE(view.fieldEnabled);
    EXPECT_TRUE(view.deleteEnabled);
    snapshot.isSaving = true;
    EXPECT_FALSE(OnboardingModelStepPresenter::unpaywall(snapshot).deleteEnabled);
    snapshot = {};
    snapshot.unpaywallStatusText = "未填写";
    view = OnboardingModelStepPresenter::unpaywall(snapshot);
    EXPECT_TRUE(view.fieldEnabled);
    EXPECT_FALSE(view.deleteEnabled);
    EXPECT_EQ(view.status, QStringLiteral("未填写"));
}

TEST(OnboardingModelStepPresenterTest, TheRowBeingEditedReadsAsTheModelCardWhateverTheListHolds) {
    LLMProfile edited;
    edited.id = "edited";
    edited.provider = LLMProvider{"deepseek"};
    edited.model = "deepseek-chat";
    LLMProfile other;
    other.id = "other";
    other.priority = 1;
    other.provider = LLMProvider::ollama();
    other.model = "qwen3";
    struct Row {
        const char* purpose;
        LLMProfilePurpose chain;
        LLMProvider provider;
        const char* model;
        QString caption;
    };
    const std::array rows{
        Row{"abstract", LLMProfilePurpose::abstractAnalysis, LLMProvider{"gemini"}, "gemini-2.5-pro",
            QStringLiteral("gemini-2.5-pro")},
        Row{"abstract", LLMProfilePurpose::abstractAnalysis, LLMProvider{"groq"}, "my-model",
            QStringLiteral("my-model")},
        Row{"abstract", LLMProfilePurpose::abstractAnalysis, LLMProvider::mosswickCloud(),
            "mosswick-cloud-auto", QStringLiteral("云端自动调配")},
        Row{"full text", LLMProfilePurpose::fullTextAnalysis, LLMProvider{"groq"}, "llama-3.3-70b-versatile",
            QStringLiteral("llama-3.3-70b-versatile")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.purpose) + " " + row.provider.id());
        OnboardingModelStepSnapshot snapshot;
        auto chainEdited = edited;
        auto chainOther = other;
        chainEdited.purpose = chainOther.purpose = row.chain;
        (row.chain == LLMProfilePurpose::abstractAnalysis
             ? snapshot.abstractProfiles
             : snapshot.fullTextProfiles) = {chainEdited, chainOther};
        snapshot.selectedProfileID = "edited";
        snapshot.connection.selectedProvider = row.provider;
        snapshot.effectiveModelName = row.model;
        const auto card = OnboardingModelStepPresenter::chainCard(snapshot, row.chain);
        ASSERT_EQ(card.rows.size(), 2u);
        EXPECT_TRUE(card.rows[0].highlighted);
        EXPECT_EQ(card.rows[0].providerName, QString::fromStdString(row.provider.displayName()));
        EXPECT_EQ(card.rows[0].caption, row.caption);
        EXPECT_EQ(card.rows[0].number, QStringLiteral("1"));
        EXPECT_EQ(card.rows[1].providerName, QString::fromStdString(other.provider.displayName()))
            << "a row not being edited reads as its profile";
        EXPECT_EQ(card.rows[1].caption, QStringLiteral("qwen3"));
    }
}

} // namespace
} // namespace vellicor
