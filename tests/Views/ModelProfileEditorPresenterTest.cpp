/*
 * Pins down how the model editor's sheet state is built and changed, calling the presenter
 * directly without a window. A plain state value passes through the calls: open creates it,
 * setProvider, setCustom, pickModel and stateChanged alter it in place, and others derive texts,
 * choices and notices from a state or a draft. The provider list comes from ModelLibraryRegistry,
 * which is shared, so the fixture swaps in a two-provider library for each test and puts the
 * earlier one back. Default base URLs come from a callback in the context, faked here so that a
 * default is easy to recognise.
 */
#include "Views/Models/ModelProfileEditorPresenter.h"

#include "Domain/ModelLibraryDocument.h"
#include "Domain/ModelLibraryProvider.h"
#include "Domain/ModelLibraryRegistry.h"
#include "Shell/WorkspaceIcons.h"

#include <QLocale>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// A small library: "deepseek" needs a key and lists two models, "keyless"
// needs none and lists none.
class ModelProfileEditorPresenterTest : public ::testing::Test {
protected:
    // The snapshot is taken in the initializer list, before the body replaces the registry's
    // content; taken later, it would save the test library instead.
    ModelProfileEditorPresenterTest()
        : m_savedLibrary(ModelLibraryRegistry::snapshot()) {
        ModelLibraryDocument library = m_savedLibrary;
        library.providers.clear();
        ModelLibraryProvider deepseek;
        deepseek.id = "deepseek";
        deepseek.displayName = "DeepSeek";
        deepseek.baseURL = "https://api.deepseek.example/v1";
        deepseek.wireProtocol = "openai_chat_completions";
        deepseek.models = {{"deepseek-chat", "Chat", std::nullopt, std::nullopt},
                           {"deepseek-reasoner", "Reasoner", std::nullopt, std::nullopt}};
        // Copied from deepseek, so the wire protocol is shared and only the fields set below
        // differ.
        ModelLibraryProvider keyless = deepseek;
        keyless.id = "keyless";
        keyless.displayName = "Keyless";
        keyless.baseURL = "http://127.0.0.1:9/v1";
        keyless.requiresCredential = false;
        keyless.models.clear();
        // With keyless first, a test that gets deepseek as the chosen provider knows that list
        // order did not decide it.
        library.providers = {keyless, deepseek};
        ModelLibraryRegistry::replace(library);
        // The result names its provider, so keyless yields "default:keyless" and a URL left over
        // from another provider shows up at once.
        m_context.defaultBaseURL = [](const LLMProvider& provider) { return "default:" + provider.id(); };
    }
    // Without this, tests that run later in the same process would see the small library.
    ~ModelProfileEditorPresenterTest() override { ModelLibraryRegistry::replace(m_savedLibrary); }

    // The token limit and temperature are distinctive values, so a test can tell whether a call
    // kept them or reset them.
    static LLMProfile draft(std::string provider, std::string model, std::optional<std::string> baseURL) {
        LLMProfile profile;
        profile.id = "p";
        profile.provider = LLMProvider{std::move(provider)};
        profile.model = std::move(model);
        profile.baseURL = std::move(baseURL);
        profile.maxTokens = 4321;
        profile.temperature = 1.7;
        return profile;
    }

    ModelLibraryDocument m_savedLibrary;
    ModelEditorContext m_context;
};

TEST_F(ModelProfileEditorPresenterTest, SourcesAndTheirProviders) {
    using P = ModelProfileEditorPresenter;
    // Three providers have a source of their own. Any other id counts as api, even one the library
    // does not know.
    EXPECT_EQ(P::sourceFor(LLMProvider::mosswickCloud()), ModelSource::cloud);
    EXPECT_EQ(P::sourceFor(LLMProvider::chatGPTSubscription()), ModelSource::subscription);
    EXPECT_EQ(P::sourceFor(LLMProvider::ollama()), ModelSource::local);
    EXPECT_EQ(P::sourceFor(LLMProvider{"anything"}), ModelSource::api);
    for (const auto source : P::sources) {
        EXPECT_EQ(P::sourceFromTitle(P::sourceTitle(source)), source);
        // The grid and the form's header draw it; an unknown symbol draws nothing.
        EXPECT_TRUE(WorkspaceIcons::hasSymbol(P::sourceIcon(source))) << P::sourceIcon(source).toStdString();
    }
    // A title that matches no source gives nullopt rather than falling back to one.
    EXPECT_EQ(P::sourceFromTitle(QStringLiteral("个人API")), std::nullopt);

    // The picker leaves out the three routes and keeps an unlisted provider of the draft.
    const auto offered = P::providers(draft("gone", "m", std::nullopt));
    // The library's two providers come first in library order, and the draft's own "gone" is
    // appended, which makes three.
    ASSERT_EQ(offered.size(), 3U);
    EXPECT_EQ(offered[0].id(), "keyless");
    EXPECT_EQ(offered[1].id(), "deepseek");
    EXPECT_EQ(offered[2].id(), "gone");
    // The api source prefers deepseek, then takes what is offered, and still names deepseek when
    // the list is empty.
    EXPECT_EQ(P::providerFor(ModelSource::api, offered).id(), "deepseek");
    EXPECT_EQ(P::providerFor(ModelSource::api, {LLMProvider{"keyless"}}).id(), "keyless");
    EXPECT_EQ(P::providerFor(ModelSource::api, {}).id(), "deepseek");
}

TEST_F(ModelProfileEditorPresenterTest, ModelChoicesKeepASavedIdAndTheCloudOffersOne) {
    using P = ModelProfileEditorPresenter;
    const auto cloud = P::models(draft("mosswick_cloud", "mosswick-cloud-auto", std::nullopt), m_context);
    ASSERT_EQ(cloud.size(), 1U);
    EXPECT_EQ(cloud[0].displayName, "自动选择");
    const auto saved = P::models(draft("deepseek", "old-model", std::nullopt), m_context);
    // Two models from the library plus the draft's own id, which the library lacks. It goes last
    // and is marked as saved.
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_EQ(saved[2].displayName, "old-model（已保存）");
    EXPECT_TRUE(P::models(draft("keyless", "", std::nullopt), m_context).empty());
    // The two empty texts differ because the way out differs: a library provider's model can be
    // typed in the advanced settings, while a subscription's list needs a sign-in first.
    EXPECT_EQ(P::emptyModelsText(draft("keyless", "", std::nullopt)),
              QStringLiteral("模型库暂无可用模型，可在高级设置中填写。"));
    EXPECT_EQ(P::emptyModelsText(draft("chatgpt_subscription", "", std::nullopt)),
              QStringLiteral("登录后获取账户可用模型。"));

    // Custom mode starts on when the draft departs from the library, by an unlisted model or a
    // base URL other than the default. An absent URL counts as a departure too, while the
    // subscription draft stays out of custom mode even with an unlisted model.
    EXPECT_FALSE(P::initialCustom(draft("deepseek", "deepseek-chat", "default:deepseek"), m_context));
    EXPECT_TRUE(P::initialCustom(draft("deepseek", "deepseek-chat", std::nullopt), m_context));
    EXPECT_TRUE(P::initialCustom(draft("deepseek", "typed", "default:deepseek"), m_context));
    EXPECT_FALSE(P::initialCustom(draft("chatgpt_subscription", "typed", std::nullopt), m_context));
}

TEST_F(ModelProfileEditorPresenterTest, SwitchingProviderTakesItsDefaultsAndDropsTheTypedKey) {
    using P = ModelProfileEditorPresenter;
    // Both the model and the URL differ from the library's, so the sheet opens in custom mode. The
    // time and the old failure give the provider switch an earlier test result to clear.
    auto state = P::open(draft("deepseek", "custom-id", "https://mine.example"), false, m_context,
                         Date{std::chrono::seconds(5)}, std::string("旧失败"));
    EXPECT_TRUE(state.custom);
    state.apiKey = "sk-typed";
    state.replacingCredential = true;
    state.error = "保存失败";
    P::setProvider(state, LLMProvider{"keyless"}, m_context);
    // The keyless provider lists no models, so nothing can be preselected and the old id must not
    // linger. The token limit survives because the switch replaces only what belongs to the
    // provider.
    EXPECT_EQ(state.draft.model, "");
    EXPECT_EQ(state.draft.baseURL, std::optional<std::string>("default:keyless"));
    EXPECT_EQ(state.draft.maxTokens, 4321);
    EXPECT_FALSE(state.custom);
    EXPECT_TRUE(state.apiKey.empty());
    EXPECT_FALSE(state.replacingCredential);
    // A test result or an error speaks of the previous provider, so none of the three may outlive
    // the switch.
    EXPECT_FALSE(state.testedAt || state.testError || state.error);

    P::setProvider(state, LLMProvider{"deepseek"}, m_context);
    // Switching back selects the first listed model; the custom-id from the start is not
    // remembered.
    EXPECT_EQ(state.draft.model, "deepseek-chat");

    // A typed id leaves the list; turning the custom switch off brings it back.
    P::setCustom(state, true, m_context);
    state.draft.model = "typed";
    state.draft.baseURL = "";
    // Leaving custom mode repairs both fields: "typed" is not in the list and gives way to the
    // first model, and the empty URL becomes the default.
    P::setCustom(state, false, m_context);
    EXPECT_EQ(state.draft.model, "deepseek-chat");
    EXPECT_EQ(state.draft.baseURL, std::optional<std::string>("default:deepseek"));

    // Picking a model resets a typed temperature.
    state.draft.temperature = 1.9;
    P::pickModel(state, "deepseek-reasoner");
    // Only the loss of 1.9 is checked, so the test does not depend on which temperature the model
    // brings.
    EXPECT_NE(state.draft.temperature, 1.9);
}

// The field depends on three things: whether the provider takes a typed key at all, whether one is
// stored, and whether the user is replacing it. The subscription row has a stored credential and
// is still hidden, so the first question outranks the others.
TEST_F(ModelProfileEditorPresenterTest, KeyFieldStates) {
    using P = ModelProfileEditorPresenter;
    struct Row {
        const char* name;
        const char* provider;
        bool stored;
        bool replacing;
        ModelKeyField field;
    };
    const std::array rows{
        Row{"no key stored", "deepseek", false, false, ModelKeyField::entry},
        Row{"key stored", "deepseek", true, false, ModelKeyField::stored},
        Row{"replacing a stored key", "deepseek", true, true, ModelKeyField::replacing},
        Row{"provider without a key", "keyless", false, false, ModelKeyField::hidden},
        Row{"subscription", "chatgpt_subscription", true, false, ModelKeyField::hidden},
        Row{"cloud", "mosswick_cloud", false, false, ModelKeyField::hidden},
        Row{"local", "ollama", false, false, ModelKeyField::hidden},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ModelEditorSheetState state;
        state.draft = draft(row.provider, "m", std::nullopt);
        state.replacingCredential = row.replacing;
        ModelEditorContext context = m_context;
        if (row.stored) {
            // Stored keys are recorded by credential kind, not by provider id, so the kind is
            // looked up from the draft's provider.
            context.configuredCredentialKinds.insert(state.draft.provider.credentialKind());
        }
        EXPECT_EQ(P::keyField(state, context), row.field);
    }
}

TEST_F(ModelProfileEditorPresenterTest, TemperatureTakesLocaleDecimalsWithTwoDigitsAtMost) {
    using P = ModelProfileEditorPresenter;
    struct Row {
        const char* text;
        QLocale::Language language;
        std::optional<double> value;
    };
    // 0.125 has three decimals and is refused rather than rounded. 5 is accepted, so parsing sets
    // no upper limit at that point, while 1e400 does not fit a double and gives nullopt, as empty
    // text does.
    const std::array rows{
        Row{"0.7", QLocale::English, 0.7},
        Row{"1", QLocale::English, 1.0},
        Row{"0.25", QLocale::English, 0.25},
        Row{"0.125", QLocale::English, std::nullopt},
        Row{"0,7", QLocale::German, 0.7},
        Row{"abc", QLocale::English, std::nullopt},
        Row{"", QLocale::English, std::nullopt},
        Row{"5", QLocale::English, 5.0},
        Row{"1e400", QLocale::English, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(P::parseTemperature(QString::fromUtf8(row.text), QLocale(row.language)), row.value);
    }
    // Formatting drops needless zeros, so 1.0 becomes "1", and uses the locale's decimal sign, so
    // 0.25 becomes "0,25" in German.
    EXPECT_EQ(P::formatTemperature(0.2, QLocale(QLocale::English)), QStringLiteral("0.2"));
    EXPECT_EQ(P::formatTemperature(1.0, QLocale(QLocale::English)), QStringLiteral("1"));
    EXPECT_EQ(P::formatTemperature(0.25, QLocale(QLocale::German)), QStringLiteral("0,25"));
}

// One state is carried through the whole test and gains fields step by step, so each check also
// covers what was set before it.
TEST_F(ModelProfileEditorPresenterTest, StatusNoticeAndTitles) {
    using P = ModelProfileEditorPresenter;
    ModelEditorSheetState state;
    state.isNew = true;
    state.draft.purpose = LLMProfilePurpose::fullTextAnalysis;
    const QLocale locale(QLocale::English);
    EXPECT_EQ(P::statusRow(state, locale).text, QStringLiteral("尚未测试连接"));
    EXPECT_EQ(P::title(state), QStringLiteral("添加全文 PDF 分析模型"));
    EXPECT_EQ(P::testAndSaveTitle(state), QStringLiteral("测试并添加"));
    EXPECT_EQ(P::saveTitle(state), QStringLiteral("仅添加，稍后测试"));
    state.testedAt = Date{std::chrono::seconds(3600)};
    EXPECT_EQ(P::statusRow(state, locale).tone, ModelTone::green);
    EXPECT_FALSE(P::statusRow(state, locale).time.isEmpty());
    // The test time is still set, so a failure outranks it in the status row.
    state.testError = "连接超时";
    EXPECT_EQ(P::statusRow(state, locale).text, QStringLiteral("连接失败"));
    state.error = "正在保存，请稍候。";
    // Stops here if there is no notice, because the next line dereferences it.
    ASSERT_TRUE(P::notice(state).has_value());
    EXPECT_EQ(P::notice(state)->text, QStringLiteral("正在保存，请稍候。"));
    // For a saved model the title no longer names the purpose; the subtitle does, together with
    // the priority, where 2 reads as backup model 2. Running work replaces the button's text
    // whether the model is new or not.
    state.isNew = false;
    state.working = true;
    state.draft.priority = 2;
    EXPECT_EQ(P::title(state), QStringLiteral("编辑模型"));
    EXPECT_EQ(P::subtitle(state), QStringLiteral("全文 PDF 分析 · 备用模型 2"));
    EXPECT_EQ(P::testAndSaveTitle(state), QStringLiteral("处理中…"));
}

TEST_F(ModelProfileEditorPresenterTest, StateChangesUnderTheSheet) {
    using P = ModelProfileEditorPresenter;
    // The draft starts without a model, so the first list that arrives may fill it.
    auto state = P::open(draft("chatgpt_subscription", "", std::nullopt), false, m_context,
                         Date{std::chrono::seconds(5)}, std::nullopt);
    auto after = m_context;
    after.library.subscriptionModels = {{"gpt-a", "A", std::nullopt, std::nullopt}};
    // The call gets the contexts from before and after, since the sheet state alone cannot show
    // what changed around it.
    P::stateChanged(state, m_context, after);
    EXPECT_EQ(state.draft.model, "gpt-a");

    // A model already chosen stays; a key saved elsewhere makes the test stale.
    state.testedAt = Date{std::chrono::seconds(6)};
    auto later = after;
    later.library.subscriptionModels = {{"gpt-b", "B", std::nullopt, std::nullopt}};
    // The revision is raised for the draft's own credential kind, from no entry to 1. That makes
    // the earlier test stale, while gpt-a stays chosen although the new list holds only gpt-b.
    later.credentialRevisions[LLMProvider::chatGPTSubscription().credentialKind()] = 1;
    P::stateChanged(state, after, later);
    EXPECT_EQ(state.draft.model, "gpt-a");
    EXPECT_FALSE(state.testedAt.has_value());
}

} // namespace
} // namespace vellicor::test
