/*
 * Tests the profile sheet against a live model, with a loopback server as provider and a recorded
 * desktop in place of the browser. A test opens the sheet on a draft, acts on its widgets, lets
 * the worker pool and event loop settle, then compares what the sheet shows with the model's state
 * and the credential service. Nothing here makes the sheet follow the model, so tests call
 * refreshFromState after a sign-in changes. The sheet is always torn down before the model whose
 * parts it uses.
 */
#include "Views/Models/ModelProfileSheet.h"

#include "Domain/ModelLibraryDocument.h"
#include "Domain/ModelLibraryProvider.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/SharedCredentialService.h"
#include "Views/Models/ModelInlineNotice.h"

#include "ModelSettingsActions.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The profile sheet over the live state, whose library offers "deepseek" (a
// loopback server that answers only the key "sk-good") and "other".
class ModelProfileSheetTest : public AppModelTest {
protected:
    ModelProfileSheetTest() {
        serveDeepSeekChat();
        auto library = stateTestLibrary(1, m_server.baseURL() + "/deepseek");
        // Copied from the first provider so that only the identity, address and models differ. It
        // is appended after that one, which leaves "deepseek" as the provider a new personal API
        // draft gets.
        auto other = library.providers.front();
        other.id = "other";
        other.displayName = "Other";
        other.baseURL = m_server.baseURL() + "/other";
        other.models = {{"other-large", "Large", std::nullopt, std::nullopt}};
        library.providers.push_back(other);
        m_model = makeModel(library);
        awaitTask(m_model->reload().reloadState());
        drainEvents();
        // Read after the reload, because the selected workflow is known only once the state is
        // loaded.
        m_workflowID = m_model->workflowStore().state().selectedWorkflowID.value_or("");
    }
    ~ModelProfileSheetTest() override {
        // The sheet works on parts of the model and may cancel a sign-in as it closes, so the
        // model must still exist then.
        m_editor.reset();
        m_model.reset();
    }

    LLMProfile profile(LLMProvider provider, std::string model) const {
        LLMProfile profile;
        profile.id = "p-1";
        profile.workflowID = m_workflowID;
        // The default address is looked up before the provider is moved from on the next line; the
        // other way round it would be asked for a moved-from value.
        profile.baseURL = m_model->modelEditor().defaultBaseURL(provider);
        profile.provider = std::move(provider);
        profile.model = std::move(model);
        profile.maxTokens = 1600;
        return profile;
    }
    void open(const LLMProfile& profile, bool isNew) {
        // The new sheet is fully built before the assignment destroys the old one. That lets a
        // caller pass the open sheet's own draft by reference, as the height test does.
        m_editor = std::make_unique<ModelProfileSheet>(
            modelEditorActions(*m_model), profile, isNew,
            [this](const LLMProfile& saved) { m_saved.push_back(saved); },
            [] { return Date{std::chrono::seconds(1'700'000'000)}; });
        m_editor->show();
        drainEvents();
    }
    void open(bool isNew) { open(profile(LLMProvider::mosswickCloud(), "mosswick-cloud-auto"), isNew); }
    // Lets the pool's work finish and its callers resume, turn after turn.
    void settle() {
        // Each round waits for the pool and then resumes the callers, which may queue more work.
        // Forty rounds leave room for chains such as test, save and refresh.
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            drainEvents();
        }
    }
    // Runs the main thread's events until the browser was asked to open.
    void waitForBrowser() {
        // The limit counts turns of the event loop, not time, and each turn blocks until an event
        // comes. Running out of turns is not reported here, so a caller that depends on the
        // browser checks openedURLs itself.
        for (int turn = 0; turn < 1000 && m_desktop->openedURLs.empty(); ++turn) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_editor->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void choosePersonalAPI() {
        child(QStringLiteral("source:个人 API"))->click();
        drainEvents();
    }
    void typeKey(const QString& key) {
        auto* field = child<QLineEdit>(QStringLiteral("apiKey"));
        // ASSERT_NE leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, key);
    }
    // Reads the credential service directly, so it shows what was really stored and not what the
    // sheet or editor state claims.
    std::optional<std::string> storedKey(const LLMProvider& provider) const {
        return m_model->services().credentialService->secret(provider.credentialKind());
    }
    // Gives the length of the chain a new profile joins, from which the expected priority is
    // worked out.
    std::size_t abstractProfiles() const {
        const auto& chain = m_model->modelEditor().state().llmProfiles;
        return static_cast<std::size_t>(std::count_if(chain.begin(), chain.end(), [](const LLMProfile& item) {
            return item.purpose == LLMProfilePurpose::abstractAnalysis;
        }));
    }

    // Declared before the sheet, so that even plain member destruction would end the sheet first.
    std::unique_ptr<AppModel> m_model;
    std::string m_workflowID;
    std::unique_ptr<ModelProfileSheet> m_editor;
    std::vector<LLMProfile> m_saved;
};

// Choosing a source once left the sheet at the grid's height, the form
// scrolling in a band of it, while editing the same profile opened tall.
TEST_F(ModelProfileSheetTest, ChoosingASourceGivesTheSheetTheFormsHeightAsEditingDoes) {
    // The form's scrolling part: as tall as the form, to 470, so a form
    // that fits never scrolls.
    auto expectWholeForm = [this] {
        auto* body = child<QAbstractScrollArea>(QStringLiteral("sheetBody"));
        ASSERT_NE(body, nullptr);
        // A form wanting 300 gets 300 and one wanting 600 gets 470. Up to 470 the scroll bar's
        // maximum must be 0, meaning there is nothing to scroll.
        EXPECT_EQ(body->height(), std::min(470, body->sizeHint().height()));
        if (body->sizeHint().height() <= 470) {
            EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
        }
    };
    open(true);
    // Measured before any source is chosen, as the reference for both the growth and the later
    // return.
    const int gridHeight = m_editor->height();
    EXPECT_EQ(m_editor->width(), 570);
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("添加摘要分析模型"));
    choosePersonalAPI();
    // The margin of 100 makes sure the sheet really grew to the form and did not shift by a few
    // pixels.
    EXPECT_GT(m_editor->height(), gridHeight + 100);
    {
        SCOPED_TRACE("a source chosen");
        expectWholeForm();
    }

    // Opens a second sheet on the draft just chosen, so both ways into the form are measured with
    // the same content.
    open(m_editor->state().draft, false);
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("编辑模型"));
    {
        SCOPED_TRACE("the chosen profile edited");
        expectWholeForm();
    }
    child(QStringLiteral("changeSource"))->click();
    drainEvents();
    EXPECT_EQ(m_editor->height(), gridHeight) << "back at the grid, the sheet is the grid's height again";
}

TEST_F(ModelProfileSheetTest, AddingWithoutATestSavesTheDraftAndTheTypedKey) {
    // Counted before the save, because the new profile joins the same chain. Priorities start at
    // 0, so with one profile present the new one must get 1.
    const auto before = abstractProfiles();
    open(true);
    EXPECT_FALSE(child(QStringLiteral("saveWithoutTest"))->isVisible());
    choosePersonalAPI();
    EXPECT_EQ(m_editor->state().draft.provider.id(), "deepseek");
    EXPECT_EQ(m_editor->state().draft.model, "deepseek-chat");
    auto* key = child<QLineEdit>(QStringLiteral("apiKey"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    QTest::keyClicks(key, QStringLiteral("sk-new"));
    {
        // The save is held while it runs; left free it may end before the click returns.
        WorkerGate saving(*m_model);
        child(QStringLiteral("saveWithoutTest"))->click();
        EXPECT_TRUE(m_model->modelEditor().state().isSavingModelConfiguration);
        // Escape does nothing while the save runs.
        m_editor->reject();
        EXPECT_TRUE(m_editor->isVisible());
    }
    // The gate's scope has to end before this call, since settle waits for the pool and the held
    // save could not finish.
    settle();
    ASSERT_EQ(m_saved.size(), 1U);
    EXPECT_EQ(m_saved[0].id, "p-1");
    EXPECT_EQ(m_saved[0].maxTokens, 1600);
    EXPECT_EQ(m_saved[0].priority, static_cast<std::int64_t>(before)) << "placed last in its chain";
    EXPECT_EQ(storedKey(LLMProvider{"deepseek"}), std::optional<std::string>("sk-new"));
    EXPECT_FALSE(m_model->modelEditor().state().modelConnectionChecks.contains("p-1"))
        << "nothing was tested";
    EXPECT_EQ(m_editor->result(), QDialog::Accepted);
    // The typed key is wiped from the sheet once it has been stored.
    EXPECT_TRUE(m_editor->state().apiKey.empty());
}

TEST_F(ModelProfileSheetTest, SwitchingProviderTakesItsModelAndDropsTheTypedKey) {
    open(true);
    choosePersonalAPI();
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("apiKey")), QStringLiteral("sk-typed"));
    auto* picker = child<QComboBox>(QStringLiteral("providerPicker"));
    const int other = picker->findData(QStringLiteral("other"));
    ASSERT_GE(other, 0);
    // Only a user's choice makes Qt emit activated, so selecting the index in code is followed by
    // emitting it by hand.
    picker->setCurrentIndex(other);
    emit picker->activated(other);
    drainEvents();
    EXPECT_EQ(m_editor->state().draft.provider.id(), "other");
    EXPECT_EQ(m_editor->state().draft.model, "other-large");
    // The address changes together with the provider; keeping the old one would send requests for
    // "other" to the "deepseek" path.
    EXPECT_EQ(m_editor->state().draft.baseURL, std::optional<std::string>(m_server.baseURL() + "/other"));
    EXPECT_TRUE(m_editor->state().apiKey.empty());
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("apiKey"))->text().isEmpty());
}

TEST_F(ModelProfileSheetTest, TestAndSaveStoresTheCheckOnlyAfterAPassingTest) {
    // Starting on "deepseek" as an existing profile brings up the form at once, and with no key
    // stored yet it has an input field for typeKey.
    open(profile(LLMProvider{"deepseek"}, "deepseek-chat"), false);
    typeKey(QStringLiteral("sk-refused"));
    child(QStringLiteral("testAndSave"))->click();
    settle();
    // A failing test saves nothing and shows its text.
    EXPECT_FALSE(m_server.requests().empty());
    EXPECT_TRUE(m_saved.empty());
    ASSERT_TRUE(m_editor->state().testError.has_value());
    auto* notice = child<ModelInlineNotice>(QStringLiteral("editorNotice"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->text().isEmpty());
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("connectionStatus"))->text().left(4),
              QStringLiteral("连接失败"));

    typeKey(QStringLiteral("sk-good"));
    // No events run between this click and the invalidation below, so the test's answer cannot be
    // handled before the credential has changed.
    child(QStringLiteral("testAndSave"))->click();
    // The stored key changed elsewhere while the test ran.
    m_model->modelEditor().invalidateModelConnections(LLMProvider{"deepseek"}.credentialKind());
    settle();
    EXPECT_EQ(m_editor->state().testError, std::optional<std::string>("账户或凭证已变化，请重新测试。"));
    EXPECT_TRUE(m_saved.empty());

    // The key is not typed again: the outdated result left "sk-good" in the field, and this round
    // tests and stores it.
    child(QStringLiteral("testAndSave"))->click();
    settle();
    ASSERT_EQ(m_saved.size(), 1U);
    EXPECT_EQ(storedKey(LLMProvider{"deepseek"}), std::optional<std::string>("sk-good"));
    const auto& checks = m_model->modelEditor().state().modelConnectionChecks;
    const auto check = checks.find("p-1");
    ASSERT_NE(check, checks.end());
    EXPECT_FALSE(check->second.error.has_value());
}

TEST_F(ModelProfileSheetTest, ClearingAStoredKeyWaitsForTheConfirmation) {
    const LLMProvider deepseek{"deepseek"};
    // Stores a key the way the model does it: select the provider, set the key draft, then update
    // the credential. The update must be awaited before the sheet opens, or the form would not
    // start in its stored-key state.
    m_model->modelEditor().selectProvider(deepseek);
    m_model->modelEditor().update([](ModelEditorState& fields) { fields.apiKeyDraft = "sk-stored"; });
    awaitTask(m_model->storedCredentials().updateProviderCredential());
    ASSERT_EQ(storedKey(deepseek), std::optional<std::string>("sk-stored"));
    open(true);
    choosePersonalAPI();
    EXPECT_EQ(m_editor->findChild<QLineEdit*>(QStringLiteral("apiKey")), nullptr)
        << "a stored key is never shown";
    child(QStringLiteral("replaceKey"))->click();
    drainEvents();
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("apiKey")), QStringLiteral("sk-other"));
    child(QStringLiteral("keepKey"))->click();
    drainEvents();
    EXPECT_TRUE(m_editor->state().apiKey.empty());
    ASSERT_NE(m_editor->findChild<QWidget*>(QStringLiteral("keyStored")), nullptr);

    child(QStringLiteral("clearKey"))->click();
    // Settling here gives a clear that wrongly started without confirmation the time to finish, so
    // the stored key found next means something.
    settle();
    EXPECT_EQ(storedKey(deepseek), std::optional<std::string>("sk-stored"));
    auto* alert = child<QMessageBox>(QStringLiteral("clearKeyAlert"));
    ASSERT_NE(alert, nullptr);
    alert->findChild<QAbstractButton*>(QStringLiteral("confirmClearKey"))->click();
    settle();
    // Both places must agree: the secret is gone from the service, and the state no longer lists
    // its kind as configured.
    EXPECT_EQ(storedKey(deepseek), std::nullopt);
    EXPECT_FALSE(
        m_model->modelEditor().state().configuredCredentialKinds.contains(deepseek.credentialKind()));
    EXPECT_NE(m_editor->findChild<QLineEdit*>(QStringLiteral("apiKey")), nullptr);
}

TEST_F(ModelProfileSheetTest, AWaitingSignInLocksTheSheetAndCanBeCancelled) {
    open(true);
    child(QStringLiteral("source:ChatGPT 订阅"))->click();
    drainEvents();
    child(QStringLiteral("signIn"))->click();
    // The flag is set within the click itself, before any events run.
    EXPECT_TRUE(m_model->modelLibrary().state().isSigningInToChatGPT);
    // The browser request comes from later work. Waiting with settle would not do, as the sign-in
    // stays open until it is completed or cancelled.
    waitForBrowser();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1U);
    auto* cancelSignIn = child(QStringLiteral("cancelSignIn"));
    // The model is already signing in, but the sheet has not read that yet, so its cancel button
    // is still hidden.
    EXPECT_FALSE(cancelSignIn->isVisible());

    m_editor->refreshFromState();
    drainEvents();
    EXPECT_TRUE(cancelSignIn->isVisible());
    EXPECT_FALSE(child(QStringLiteral("cancel"))->isEnabled());
    EXPECT_FALSE(child(QStringLiteral("testAndSave"))->isEnabled());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("accountBlock"))->isEnabled());
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("accountMessage"))->text(),
              QStringLiteral("请在浏览器中登录，并允许 Mosswick 使用 ChatGPT 订阅额度。"));
    QTest::keyClick(m_editor.get(), Qt::Key_Escape);
    drainEvents();
    EXPECT_TRUE(m_editor->isVisible()) << "Escape does not end a waiting sign-in";

    cancelSignIn->click();
    // The cancellation ends through the event loop, so the model's message and flag are checked
    // only after settling.
    settle();
    EXPECT_EQ(m_model->modelLibrary().state().chatGPTMessage,
              std::optional<std::string>("已取消 ChatGPT 登录。"));
    EXPECT_FALSE(m_model->modelLibrary().state().isSigningInToChatGPT);
    m_editor->refreshFromState();
    drainEvents();
    EXPECT_FALSE(cancelSignIn->isVisible());
    EXPECT_TRUE(child(QStringLiteral("cancel"))->isEnabled());
}

TEST_F(ModelProfileSheetTest, ClosingTheSheetEndsAWaitingSignIn) {
    open(true);
    child(QStringLiteral("source:ChatGPT 订阅"))->click();
    drainEvents();
    child(QStringLiteral("signIn"))->click();
    waitForBrowser();
    m_editor->refreshFromState();
    drainEvents();
    // The sheet is destroyed while the sign-in still waits, which must cancel it. Afterwards only
    // the model can be asked, and only once settle has let the cancellation run through.
    m_editor.reset();
    settle();
    EXPECT_FALSE(m_model->modelLibrary().state().isSigningInToChatGPT);
    EXPECT_EQ(m_model->modelLibrary().state().chatGPTMessage,
              std::optional<std::string>("已取消 ChatGPT 登录。"));
}

} // namespace
} // namespace vellicor::test
