/*
 * Runs the profile editor as a real dialog against a recording fake, so the answer to each request
 * arrives when the test chooses. A test opens the dialog, clicks children found by object name,
 * reads the request from the fake's calls, then answers through pending, pendingSave or restored
 * and drains events before checking the result. Account and credential changes are written into
 * the fake's context by hand, and where no answer carries them refreshFromState makes the editor
 * read them. The model library is process-wide, so the fixture swaps in its own and puts the
 * former one back.
 */
#include "Views/Models/ModelProfileEditor.h"

#include "Domain/ModelLibraryDocument.h"
#include "Domain/ModelLibraryProvider.h"
#include "Domain/ModelLibraryRegistry.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Models/ModelInlineNotice.h"

#include "ModelSettingsFakes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

class ModelProfileEditorTest : public ::testing::Test {
protected:
    // The snapshot is taken in the initializer list, before the body replaces the registry, so the
    // destructor has the real former library to restore. "deepseek" is listed before "other", and
    // each has one model, which lets the tests name the exact model a provider choice must bring.
    ModelProfileEditorTest()
        : m_savedLibrary(ModelLibraryRegistry::snapshot()) {
        ModelLibraryDocument library = m_savedLibrary;
        ModelLibraryProvider deepseek;
        deepseek.id = "deepseek";
        deepseek.displayName = "DeepSeek";
        deepseek.baseURL = "https://api.deepseek.example/v1";
        deepseek.wireProtocol = "openai_chat_completions";
        deepseek.models = {{"deepseek-chat", "Chat", std::nullopt, std::nullopt}};
        ModelLibraryProvider other = deepseek;
        other.id = "other";
        other.displayName = "Other";
        other.models = {{"other-large", "Large", std::nullopt, std::nullopt}};
        library.providers = {deepseek, other};
        ModelLibraryRegistry::replace(library);
    }
    ~ModelProfileEditorTest() override {
        // The editor goes before the registry is restored, so it never lives on against a library
        // it was not opened with.
        m_editor.reset();
        ModelLibraryRegistry::replace(m_savedLibrary);
    }

    // The draft starts on the cloud provider, so a test of the key form has to choose a source
    // first. The clock is fixed at 1,700,000,000 seconds, which keeps times in the results
    // independent of the run.
    void open(bool isNew) {
        LLMProfile profile;
        profile.id = "p-1";
        profile.workflowID = "wf";
        profile.provider = LLMProvider::mosswickCloud();
        profile.model = "mosswick-cloud-auto";
        profile.maxTokens = 1600;
        m_editor = std::make_unique<ModelProfileEditor>(
            m_operations, profile, isNew, [this](const LLMProfile& saved) { m_saved.push_back(saved); },
            [] { return Date{std::chrono::seconds(1'700'000'000)}; });
        m_editor->show();
        drainEvents();
    }
    // EXPECT_NE records a missing child but does not stop the test, and the null pointer is still
    // returned. Callers that must stop there add their own ASSERT_NE.
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        auto* widget = m_editor->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    // The tile's object name contains its visible title, so changing that text breaks the lookup.
    // Events are drained before the form's fields are looked for.
    void choosePersonalAPI() {
        child(QStringLiteral("source:个人 API"))->click();
        drainEvents();
    }

    ModelLibraryDocument m_savedLibrary;
    // Declared before m_editor, which is handed this object, so it is destroyed after the editor.
    RecordingModelSettingsOperations m_operations;
    std::unique_ptr<ModelProfileEditor> m_editor;
    // Filled by the editor's save callback; its size tells whether, and how often, a save was
    // reported as finished.
    std::vector<LLMProfile> m_saved;
};

TEST_F(ModelProfileEditorTest, AddingWithoutATestSavesTheDraftAndTheTypedKey) {
    open(true);
    // The button exists before a source is chosen and is merely hidden, which is why the lookup
    // succeeds here.
    EXPECT_FALSE(child(QStringLiteral("saveWithoutTest"))->isVisible());
    choosePersonalAPI();
    EXPECT_EQ(m_editor->state().draft.provider.id(), "deepseek");
    EXPECT_EQ(m_editor->state().draft.model, "deepseek-chat");
    auto* key = child<QLineEdit>(QStringLiteral("apiKey"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    QTest::keyClicks(key, QStringLiteral("sk-new"));
    child(QStringLiteral("saveWithoutTest"))->click();
    // One call of kind "save" also proves that no "test" call went ahead of it.
    ASSERT_EQ(m_operations.calls.size(), 1U);
    EXPECT_EQ(m_operations.calls[0].kind, "save");
    EXPECT_EQ(m_operations.calls[0].credential, "sk-new");
    EXPECT_EQ(m_operations.calls[0].draft.maxTokens, 1600);
    // Escape does nothing while the save runs.
    m_editor->reject();
    EXPECT_TRUE(m_editor->isVisible());

    // The answer differs from the request on purpose: priority 1 is set on the returned copy, and
    // finding 1 in m_saved shows that the editor passes on the profile the save returned.
    auto saved = m_operations.calls[0].draft;
    saved.priority = 1;
    m_operations.pendingSave(saved, std::nullopt);
    drainEvents();
    ASSERT_EQ(m_saved.size(), 1U);
    EXPECT_EQ(m_saved[0].priority, 1);
    // No connection test ran, so no check may be recorded for the profile.
    EXPECT_TRUE(m_operations.recorded.empty());
    EXPECT_EQ(m_editor->result(), QDialog::Accepted);
    EXPECT_TRUE(m_editor->state().apiKey.empty());
}

TEST_F(ModelProfileEditorTest, SwitchingProviderTakesItsModelAndDropsTheTypedKey) {
    open(true);
    choosePersonalAPI();
    QTest::keyClicks(child<QLineEdit>(QStringLiteral("apiKey")), QStringLiteral("sk-typed"));
    auto* picker = child<QComboBox>(QStringLiteral("providerPicker"));
    const int other = picker->findData(QStringLiteral("other"));
    ASSERT_GE(other, 0);
    // Setting the index in code does not emit activated, which Qt reserves for a user's choice, so
    // the test emits it itself.
    picker->setCurrentIndex(other);
    emit picker->activated(other);
    drainEvents();
    EXPECT_EQ(m_editor->state().draft.provider.id(), "other");
    EXPECT_EQ(m_editor->state().draft.model, "other-large");
    // This address is not in the fixture's library, where both providers share one base URL. It
    // shows that the editor asks the operations for a provider's default address.
    EXPECT_EQ(m_editor->state().draft.baseURL, std::optional<std::string>("https://base.test/other"));
    EXPECT_TRUE(m_editor->state().apiKey.empty());
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("apiKey"))->text().isEmpty());
}

// Three rounds with the call count as evidence: the failed test leaves 1 call, the test outdated
// by a credential change leaves 2, and the passing one adds a test and a save for 4.
TEST_F(ModelProfileEditorTest, TestAndSaveStoresTheCheckOnlyAfterAPassingTest) {
    open(false);
    ASSERT_NE(child(QStringLiteral("testAndSave")), nullptr);
    child(QStringLiteral("testAndSave"))->click();
    ASSERT_EQ(m_operations.calls.size(), 1U);
    EXPECT_EQ(m_operations.calls[0].kind, "test");
    m_operations.pending(std::string("连接超时"));
    drainEvents();
    // A failing test saves nothing and shows its text.
    EXPECT_EQ(m_operations.calls.size(), 1U);
    EXPECT_EQ(child<ModelInlineNotice>(QStringLiteral("editorNotice"))->text(), QStringLiteral("连接超时"));
    // Only the first four characters, the words for a failed connection, are compared, so text
    // after them may vary.
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("connectionStatus"))->text().left(4),
              QStringLiteral("连接失败"));

    child(QStringLiteral("testAndSave"))->click();
    // The key changed elsewhere while the test ran.
    m_operations.credentialRevision = 1;
    // The test itself passes here, but the revision moved between the click and this answer, so
    // the result belongs to an older credential and must not lead to a save.
    m_operations.pending(std::nullopt);
    drainEvents();
    EXPECT_EQ(m_editor->state().testError, std::optional<std::string>("账户或凭证已变化，请重新测试。"));
    EXPECT_EQ(m_operations.calls.size(), 2U);

    child(QStringLiteral("testAndSave"))->click();
    m_operations.pending(std::nullopt);
    drainEvents();
    // The calls are now test, test, test, save, which puts the save at index 3.
    ASSERT_EQ(m_operations.calls.size(), 4U);
    EXPECT_EQ(m_operations.calls[3].kind, "save");
    m_operations.pendingSave(m_operations.calls[3].draft, std::nullopt);
    drainEvents();
    ASSERT_EQ(m_operations.recorded.size(), 1U);
    EXPECT_EQ(m_operations.recorded[0].first, "p-1");
    EXPECT_FALSE(m_operations.recorded[0].second.error.has_value());
    EXPECT_EQ(m_saved.size(), 1U);
}

TEST_F(ModelProfileEditorTest, ClearingAStoredKeyWaitsForTheConfirmation) {
    // Marked as configured before the editor opens, so the form starts in its stored-key state,
    // without an input field.
    m_operations.context.configuredCredentialKinds.insert(LLMProvider{"deepseek"}.credentialKind());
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
    drainEvents();
    // Asking to clear only raises the alert; the request is made after its confirm button is
    // clicked.
    EXPECT_TRUE(m_operations.calls.empty());
    auto* alert = child<QMessageBox>(QStringLiteral("clearKeyAlert"));
    ASSERT_NE(alert, nullptr);
    alert->findChild<QAbstractButton*>(QStringLiteral("confirmClearKey"))->click();
    drainEvents();
    ASSERT_EQ(m_operations.calls.size(), 1U);
    EXPECT_EQ(m_operations.calls[0].kind, "clearKey");
    // The fake does not forget the key by itself, so the context is changed before the answer; the
    // editor then reads it and offers the input field again.
    m_operations.context.configuredCredentialKinds.clear();
    m_operations.pending(std::nullopt);
    drainEvents();
    EXPECT_NE(m_editor->findChild<QLineEdit*>(QStringLiteral("apiKey")), nullptr);
}

// The sheet's opening read of the accounts brings the active account it
// starts with; taking that for a switch emptied the chosen model.
TEST_F(ModelProfileEditorTest, TheOpeningAccountReadKeepsTheModelAndASwitchEmptiesIt) {
    const auto kind = LLMProvider::chatGPTSubscription().credentialKind();
    m_operations.context.configuredCredentialKinds.insert(kind);
    m_operations.context.subscriptionModels = {{"gpt-5", "GPT-5", std::nullopt, std::nullopt}};
    LLMProfile profile;
    profile.id = "p-2";
    profile.workflowID = "wf";
    profile.provider = LLMProvider::chatGPTSubscription();
    profile.model = "gpt-5";
    m_editor = std::make_unique<ModelProfileEditor>(
        m_operations, profile, false, [this](const LLMProfile& saved) { m_saved.push_back(saved); },
        [] { return Date{std::chrono::seconds(1'700'000'000)}; });
    m_editor->show();
    drainEvents();
    ASSERT_EQ(m_operations.restoreRequests, 1);
    // The accounts count as settled only once the restore is answered, so the account that arrives
    // with it can be told from a later switch.
    EXPECT_FALSE(m_editor->accountsSettled());

    m_operations.context.chatGPT.accounts = {{"client-aaaaaa", "sa", "a@example.org", true},
                                             {"client-bbbbbb", "sb", "b@example.org", true}};
    m_operations.context.chatGPT.activeAccountID = "client-aaaaaa";
    m_operations.context.chatGPT.tokenStored = true;
    // The context is filled before this call because the editor reads the accounts from it when
    // the restore completes.
    m_operations.restored();
    // The state announces the same change once more, a turn later.
    m_editor->refreshFromState();
    drainEvents();
    EXPECT_TRUE(m_editor->accountsSettled());
    EXPECT_EQ(m_editor->state().draft.model, "gpt-5");
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("activeAccount"))->text(),
              QStringLiteral("a@example.org"));

    // The click only sends a request, with the account's ID in profileID. The switch takes effect
    // when the context names the new active account.
    child(QStringLiteral("account:client-bbbbbb"))->click();
    ASSERT_EQ(m_operations.count("selectAccount"), 1U);
    EXPECT_EQ(m_operations.calls.back().profileID, "client-bbbbbb");
    m_operations.context.chatGPT.activeAccountID = "client-bbbbbb";
    // With no list yet for the new account, "gpt-5" cannot be carried over, and the draft's model
    // becomes empty until a list arrives.
    m_operations.context.subscriptionModels.clear();
    m_editor->refreshFromState();
    drainEvents();
    EXPECT_EQ(m_editor->state().draft.model, "");

    // The new account's list fills the emptied model.
    m_operations.context.subscriptionModels = {{"gpt-5-mini", "GPT-5 mini", std::nullopt, std::nullopt}};
    m_editor->refreshFromState();
    drainEvents();
    EXPECT_EQ(m_editor->state().draft.model, "gpt-5-mini");
}

TEST_F(ModelProfileEditorTest, AWaitingSignInLocksTheSheetAndCanBeCancelled) {
    open(true);
    child(QStringLiteral("source:ChatGPT 订阅"))->click();
    drainEvents();
    child(QStringLiteral("signIn"))->click();
    ASSERT_EQ(m_operations.count("signIn"), 1U);
    EXPECT_EQ(m_operations.calls.back().profileID, "");
    // The pointer is kept through the refreshes below, so the editor must show and hide this same
    // button and not build a new one.
    auto* cancelSignIn = child(QStringLiteral("cancelSignIn"));
    EXPECT_FALSE(cancelSignIn->isVisible());

    m_operations.context.chatGPT.isSigningIn = true;
    m_operations.context.chatGPT.message = "请在浏览器中登录，并允许 Mosswick 使用 ChatGPT 订阅额度。";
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

    // Cancelling also only records a request; the sheet stays locked until the context says that
    // the sign-in has ended.
    cancelSignIn->click();
    EXPECT_EQ(m_operations.count("cancelSignIn"), 1U);
    m_operations.context.chatGPT.isSigningIn = false;
    m_operations.context.chatGPT.message = "已取消 ChatGPT 登录。";
    m_editor->refreshFromState();
    drainEvents();
    EXPECT_FALSE(cancelSignIn->isVisible());
    EXPECT_TRUE(child(QStringLiteral("cancel"))->isEnabled());
}

TEST_F(ModelProfileEditorTest, ClosingTheSheetEndsAWaitingSignIn) {
    open(true);
    m_operations.context.chatGPT.isSigningIn = true;
    m_editor->refreshFromState();
    drainEvents();
    // Destroying the editor, without any button or reject, must be enough to cancel the sign-in.
    m_editor.reset();
    EXPECT_EQ(m_operations.count("cancelSignIn"), 1U);
}

} // namespace
} // namespace vellicor::test
