/*
 * Checks how OnboardingModelStepPresenter turns plain state into what the guide's model step
 * shows, without building widgets. A test fills an OnboardingModelStepTestState, hands its
 * inputs() to modelCard, chainCard, unpaywall or the combined present, and compares fields of the
 * result. A test that edits the state presents again before it checks, so a result belongs to one
 * set of values. Values under `derived` are written by hand beside the editor's, since the state
 * computes nothing; a test must keep the two in step itself.
 */
#include "Views/Onboarding/OnboardingModelStepPresenter.h"

#include "OnboardingModelStepTestState.h"

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// Leaves everything else at its defaults, so a test adds a draft, flags or a stored credential
// itself. Call storeCredential() after the provider is chosen, because it files the credential
// under that provider's kind.
OnboardingModelStepTestState stepWithProvider(const std::string& provider) {
    OnboardingModelStepTestState state;
    state.editor.selectedProvider = LLMProvider{provider};
    state.derived.effectiveModelName = "some-model";
    state.derived.credentialStatusText = "未配置";
    return state;
}

TEST(OnboardingModelStepPresenterTest, TheModelCardShowsTheRowsOfItsProvider) {
    // One expected card per provider. The two titles are compared only where `credentialRow` is
    // true, so in the cloud and ollama rows they just fill their places.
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
        // The temporary state dies at the end of this statement, so the presenter has to be called
        // in the same expression that builds it.
        const auto card = OnboardingModelStepPresenter::modelCard(stepWithProvider(row.provider).inputs());
        EXPECT_EQ(card.showsCloudNote, row.cloudNote);
        EXPECT_EQ(card.showsCredentialRow, row.credentialRow);
        EXPECT_EQ(card.showsCredentialButtons, row.credentialRow);
        if (row.credentialRow) {
            EXPECT_EQ(card.credentialTitle, row.credentialTitle);
            EXPECT_EQ(card.storeTitle, row.storeTitle);
        }
        EXPECT_EQ(card.showsCustomToggle, row.customToggle);
        // Even deepseek and ollama, which offer the toggle, hide the custom fields here because
        // useAdvancedModelSettings was not turned on.
        EXPECT_FALSE(card.showsCustomFields);
        EXPECT_EQ(card.showsTemperature, row.temperature);
        EXPECT_EQ(card.testTitle, QStringLiteral("测试连接"));
    }
}

TEST(OnboardingModelStepPresenterTest, TheCredentialAndTestButtonsFollowTheDraftAndTheFlags) {
    auto state = stepWithProvider("chatgpt_subscription");
    // Spaces and a line break make a non-empty string, so the store button stays disabled only if
    // blanks are discounted. The field itself is open, as nothing is stored yet.
    state.editor.apiKeyDraft = "  \n ";
    auto card = OnboardingModelStepPresenter::modelCard(state.inputs());
    EXPECT_FALSE(card.storeEnabled) << "spaces only count as empty";
    EXPECT_FALSE(card.clearEnabled);
    EXPECT_TRUE(card.credentialFieldEnabled);
    EXPECT_EQ(card.clearTitle, QStringLiteral("清除 Token"));
    EXPECT_EQ(card.credentialPlaceholder, QStringLiteral("粘贴授权使用 ChatGPT 订阅额度的 access_token"));

    // The draft still holds just blanks. With a credential stored, such a draft locks the field,
    // and clearing becomes possible.
    state.storeCredential();
    card = OnboardingModelStepPresenter::modelCard(state.inputs());
    EXPECT_TRUE(card.clearEnabled);
    EXPECT_FALSE(card.credentialFieldEnabled) << "a stored credential locks the empty field";
    // A typed draft reopens the field even over a stored credential, so the token can be replaced.
    // The running test disables its own button but must not block storing.
    state.editor.apiKeyDraft = "token";
    state.editor.isTestingConnection = true;
    card = OnboardingModelStepPresenter::modelCard(state.inputs());
    EXPECT_TRUE(card.storeEnabled);
    EXPECT_TRUE(card.credentialFieldEnabled);
    EXPECT_EQ(card.testTitle, QStringLiteral("测试中..."));
    EXPECT_FALSE(card.testEnabled);

    // A new state keeps the running test and the stored token out of this case.
    auto custom = stepWithProvider("deepseek");
    custom.editor.useAdvancedModelSettings = true;
    card = OnboardingModelStepPresenter::modelCard(custom.inputs());
    EXPECT_TRUE(card.showsCustomFields);
    EXPECT_FALSE(card.modelPickerEnabled);
}

TEST(OnboardingModelStepPresenterTest, AFixedTemperatureLocksTheFieldAndSaysItsValue) {
    auto state = stepWithProvider("moonshot");
    // The name has blanks at both ends, capitals and a suffix, and must still be recognised as a
    // model with a fixed temperature.
    state.derived.effectiveModelName = " Kimi-K2.5-preview ";
    auto card = OnboardingModelStepPresenter::modelCard(state.inputs());
    EXPECT_FALSE(card.temperatureEnabled);
    // ASSERT ends the test when the text is missing, because the next line dereferences the
    // optional.
    ASSERT_TRUE(card.fixedTemperatureText.has_value());
    EXPECT_TRUE(card.fixedTemperatureText->startsWith(QStringLiteral("固定为 ")));

    // The provider stays moonshot, which shows that the model name decides the lock.
    state.derived.effectiveModelName = "plain-model";
    card = OnboardingModelStepPresenter::modelCard(state.inputs());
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
    OnboardingModelStepTestState state;
    state.derived.abstractProfiles = {first, second};
    state.editor.selectedLLMProfileID = "a2";
    // The row being edited is captioned from the editor and not from its profile, so these values
    // repeat what a2 holds; otherwise the caption check for the second row would see something
    // else.
    state.editor.selectedProvider = LLMProvider{"deepseek"};
    state.derived.effectiveModelName = "deepseek-chat";
    state.derived.profileCount = 2;
    state.derived.abstractPosition = {true, false, true};
    // This position also carries true values, yet the full-text card must refuse moves and
    // deletion: the selected a2 stands in the abstract list, and the full-text list is empty.
    state.derived.fullTextPosition = {false, true, true};

    const auto view = OnboardingModelStepPresenter::present(state.inputs());
    ASSERT_EQ(view.abstractChain.rows.size(), 2u);
    EXPECT_EQ(view.abstractChain.rows[0].number, QStringLiteral("1"));
    // The cloud row shows a fixed caption; its model "anything" must not come through.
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

    // Two profiles remain in the list and the position is untouched, so the count alone turns
    // deletion from true to false.
    state.derived.profileCount = 1;
    EXPECT_FALSE(OnboardingModelStepPresenter::chainCard(state.inputs(), LLMProfilePurpose::abstractAnalysis)
                     .canDelete)
        << "the workflow's last profile stays";
}

TEST(OnboardingModelStepPresenterTest, TheUnpaywallRowLocksAStoredAddress) {
    OnboardingModelStepTestState state;
    state.derived.unpaywallStatusText = "已保存";
    state.derived.unpaywallSaved = true;
    state.derived.canDeleteUnpaywallEmail = true;
    auto view = OnboardingModelStepPresenter::unpaywall(state.inputs());
    EXPECT_FALSE(view.fieldEnabled);
    EXPECT_TRUE(view.deleteEnabled);
    state.workflows.isSaving = true;
    EXPECT_FALSE(OnboardingModelStepPresenter::unpaywall(state.inputs()).deleteEnabled);
    // Replacing the whole state clears the save flag along with the stored address, so the field
    // opens because nothing is saved.
    state = OnboardingModelStepTestState();
    state.derived.unpaywallStatusText = "未填写";
    view = OnboardingModelStepPresenter::unpaywall(state.inputs());
    EXPECT_TRUE(view.fieldEnabled);
    EXPECT_FALSE(view.deleteEnabled);
    EXPECT_EQ(view.status, QStringLiteral("未填写"));
}

TEST(OnboardingModelStepPresenterTest, TheViewCarriesTheFieldsItsControlsShow) {
    auto state = stepWithProvider("chatgpt_subscription");
    state.editor.selectedCatalogModelID = "gpt-5";
    state.editor.customModelName = "own-model";
    state.editor.baseURL = "https://example.org/v1";
    state.editor.modelTemperature = 0.7;
    state.editor.apiKeyDraft = "typed";
    state.derived.availableModels = {{"gpt-5", "GPT-5", std::nullopt, std::nullopt}};
    state.derived.selectableProviders = {LLMProvider{"deepseek"}};
    state.settings.unpaywallEmail = "lin@example.org";
    state.library.modelLibraryMessage = "模型库已更新至 3";
    state.library.chatGPTAccounts = {{"client-aaaaaa", "sa", "a@example.org", true}};
    state.library.activeChatGPTAccountID = "client-aaaaaa";
    state.library.isSigningInToChatGPT = true;

    auto view = OnboardingModelStepPresenter::present(state.inputs());
    EXPECT_EQ(view.card.selectedModelID, "gpt-5");
    EXPECT_EQ(view.card.models, state.derived.availableModels);
    EXPECT_EQ(view.card.customModelName, "own-model");
    EXPECT_EQ(view.card.baseURL, QStringLiteral("https://example.org/v1"));
    EXPECT_EQ(view.card.temperature, 0.7);
    EXPECT_EQ(view.card.credentialDraft, QStringLiteral("typed"));
    EXPECT_FALSE(view.card.credentialStored);
    EXPECT_EQ(view.unpaywall.email, QStringLiteral("lin@example.org"));
    EXPECT_EQ(view.library.message, std::optional<std::string>("模型库已更新至 3"));
    EXPECT_EQ(view.connection.selectedProvider, LLMProvider::chatGPTSubscription());
    EXPECT_EQ(view.connection.selectableProviders, state.derived.selectableProviders);
    EXPECT_TRUE(view.connection.isSigningIn);
    EXPECT_EQ(view.connection.accounts.secondButton, ModelSignInSecondButton::cancelSignIn);
    ASSERT_EQ(view.connection.accounts.rows.size(), 1u);
    EXPECT_TRUE(view.connection.accounts.rows[0].active);

    // The account section's model list needs the route's stored token.
    state.library.isSigningInToChatGPT = false;
    // Sign-in was ended first, so the missing credential is the one thing left that keeps the
    // models disabled.
    EXPECT_FALSE(OnboardingModelStepPresenter::present(state.inputs()).connection.accounts.modelsEnabled);
    state.storeCredential();
    view = OnboardingModelStepPresenter::present(state.inputs());
    EXPECT_TRUE(view.connection.accounts.modelsEnabled);
    EXPECT_TRUE(view.card.credentialStored);
}

TEST(OnboardingModelStepPresenterTest, TheRowBeingEditedReadsAsTheModelCardWhateverTheListHolds) {
    LLMProfile edited;
    // The profile in the list says deepseek with deepseek-chat in each case below, while the
    // editor holds something different. What the first row then shows can only have come from the
    // editor.
    edited.id = "edited";
    edited.provider = LLMProvider{"deepseek"};
    edited.model = "deepseek-chat";
    LLMProfile other;
    other.id = "other";
    other.priority = 1;
    other.provider = LLMProvider::ollama();
    other.model = "qwen3";
    struct Row {
        // `purpose` is text for the failure trace; `chain` chooses the list to fill and the card
        // to build.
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
        OnboardingModelStepTestState state;
        auto chainEdited = edited;
        auto chainOther = other;
        chainEdited.purpose = chainOther.purpose = row.chain;
        (row.chain == LLMProfilePurpose::abstractAnalysis
             ? state.derived.abstractProfiles
             : state.derived.fullTextProfiles) = {chainEdited, chainOther};
        // This ID ties the editor to the first row. For the groq case with my-model, the list
        // still says deepseek-chat, but the row must show groq's display name and the caption
        // my-model; the cloud case gets the fixed cloud caption instead of its model name.
        state.editor.selectedLLMProfileID = "edited";
        state.editor.selectedProvider = row.provider;
        state.derived.effectiveModelName = row.model;
        const auto card = OnboardingModelStepPresenter::chainCard(state.inputs(), row.chain);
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
} // namespace vellicor::test
