/*
 * Drives the ChatGPT sign-in, account selection, model list and sign-out flows of a full app
 * model, with a recorded desktop in place of a real browser and a recorded server. A flow is
 * started as a task that runs far enough at once to set its state, then the test pumps events
 * until a URL is opened, cancels, and awaits the task. Results are read from three places: the
 * model library state for progress and errors, the model editor state for credential revisions,
 * and the credential service for what is stored. A test that starts a sign-in must cancel it
 * before awaiting it, since no one completes the browser step.
 */
#include "State/ChatGPTAccounts.h"

#include "StateSupport/AppModelTestSupport.h"

#include "Storage/SharedCredentialService.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <array>
#include <filesystem>
#include <string>

namespace vellicor {
namespace {

using test::AppModelTest;

class ChatGPTAccountsTest : public AppModelTest {
protected:
    // Runs the main thread's events until the browser was asked to open.
    void waitForBrowser() {
        // The bound counts event loop turns, not time. WaitForMoreEvents sleeps until something
        // arrives, so the loop does not spin. It returns at once when a URL is already recorded,
        // and it reports nothing itself, so a test that needs the URL asserts on openedURLs
        // afterwards.
        for (int turn = 0; turn < 1000 && m_desktop->openedURLs.empty(); ++turn) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

// Covers two sign-in requests that overlap. The first task stays pending in the browser step while
// the second is awaited to its end, which can only finish if the second request gives up instead
// of waiting for the browser too. Cancelling then has to release the flag and the stored task, and
// replace the progress text, without counting as an error.
TEST_F(ChatGPTAccountsTest, ADoubleClickOpensOneBrowserAndCancellingSaysSo) {
    const auto model = makeModel();
    auto first = model->chatGPTAccounts().signInToChatGPT(std::nullopt, true);
    // Read before any event is processed: the flag has to be set within the call itself, because a
    // second click could otherwise slip in before the first turn of the loop.
    EXPECT_TRUE(model->modelLibrary().state().isSigningInToChatGPT);
    EXPECT_EQ(model->modelLibrary().state().chatGPTMessage,
              "请在浏览器中登录，并允许 Mosswick 使用 ChatGPT 订阅额度。");
    test::awaitTask(model->chatGPTAccounts().signInToChatGPT(std::nullopt, true));
    waitForBrowser();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1u);
    EXPECT_EQ(m_desktop->openedURLs.front().host(), "auth.chatgpt.test");

    model->chatGPTAccounts().cancelChatGPTSignIn();
    test::awaitTask(std::move(first));
    // Lets work that was still queued after the cancel run, so a late browser request or a late
    // credential write would show up in the checks below.
    test::drainEvents();

    const auto& library = model->modelLibrary().state();
    EXPECT_EQ(library.chatGPTMessage, "已取消 ChatGPT 登录。");
    EXPECT_EQ(library.chatGPTError, std::nullopt);
    EXPECT_FALSE(library.isSigningInToChatGPT);
    EXPECT_FALSE(model->modelLibrary().chatGPTSignInTask());
    EXPECT_EQ(m_desktop->openedURLs.size(), 1u);
    EXPECT_EQ(model->services().credentialService->secret(SharedCredentialKind::chatGPTSubscriptionToken()),
              std::nullopt);
    // A revision entry appears when a credential changes, as the sign-out test shows with its
    // value of 1. A cancelled sign-in changes none, so the map stays empty.
    EXPECT_TRUE(model->modelEditor().state().modelCredentialRevisions.empty());
}

TEST_F(ChatGPTAccountsTest, AFailedSignInSaysWhyAndClearsTheProgressText) {
    const auto model = makeModel();
    // The account file cannot be written: a folder stands in its place.
    std::filesystem::create_directories(model->services().paths.chatGPTAccountsPath() / "blocked");
    // This task can be awaited directly, without a browser or a cancel, because the failed write
    // ends the attempt before any URL is opened. The error then combines the general sentence with
    // the specific reason, and the progress text is cleared so that both are not shown together.
    test::awaitTask(model->chatGPTAccounts().signInToChatGPT(std::nullopt, true));
    const auto& library = model->modelLibrary().state();
    EXPECT_EQ(library.chatGPTError, "ChatGPT 登录未完成。无法保存 ChatGPT 账户信息。");
    EXPECT_EQ(library.chatGPTMessage, std::nullopt);
    EXPECT_FALSE(library.isSigningInToChatGPT);
    EXPECT_FALSE(model->modelLibrary().chatGPTSignInTask());
    EXPECT_TRUE(m_desktop->openedURLs.empty());

    // The flag was released: the next click starts a sign-in again.
    std::filesystem::remove_all(model->services().paths.chatGPTAccountsPath());
    auto again = model->chatGPTAccounts().signInToChatGPT(std::nullopt, true);
    EXPECT_TRUE(model->modelLibrary().state().isSigningInToChatGPT);
    waitForBrowser();
    model->chatGPTAccounts().cancelChatGPTSignIn();
    test::awaitTask(std::move(again));
    EXPECT_EQ(model->modelLibrary().state().chatGPTMessage, "已取消 ChatGPT 登录。");
}

// Selecting this account turns into a sign-in, and the client ID in the URL has to be the
// account's own, client-7. That ties the new credential to the listed account instead of
// registering another one.
TEST_F(ChatGPTAccountsTest, AnAccountWithoutCredentialsSignsInAgainUnderItsOwnID) {
    const auto model = makeModel();
    auto select =
        model->chatGPTAccounts().selectChatGPTAccount({"client-7", "subject", std::nullopt, false}, false);
    waitForBrowser();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1u);
    EXPECT_TRUE(m_desktop->openedURLs.front().query().contains("client_id=client-7"));
    model->chatGPTAccounts().cancelChatGPTSignIn();
    test::awaitTask(std::move(select));
    EXPECT_EQ(model->modelLibrary().state().chatGPTMessage, "已取消 ChatGPT 登录。");
}

TEST_F(ChatGPTAccountsTest, AnAccountIsSelectedByItsIDOnlyWhenListed) {
    const auto model = makeModel();
    // The list is still empty here, so the ID finds no account and the task ends without a
    // sign-in, a message or a browser.
    test::awaitTask(model->chatGPTAccounts().selectListedChatGPTAccount("client-7", false));
    EXPECT_FALSE(model->modelLibrary().state().isSigningInToChatGPT);
    EXPECT_EQ(model->modelLibrary().state().chatGPTMessage, std::nullopt);

    // Puts the account straight into the library state, which is where the ID is looked up. The
    // same call as above now reaches the sign-in.
    model->modelLibrary().update([](ModelLibraryState& fields) {
        fields.chatGPTAccounts = {{"client-7", "subject", std::nullopt, false}};
    });
    auto select = model->chatGPTAccounts().selectListedChatGPTAccount("client-7", false);
    waitForBrowser();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1u);
    EXPECT_TRUE(m_desktop->openedURLs.front().query().contains("client_id=client-7"));
    model->chatGPTAccounts().cancelChatGPTSignIn();
    test::awaitTask(std::move(select));
    EXPECT_EQ(model->modelLibrary().state().chatGPTMessage, "已取消 ChatGPT 登录。");
}

// The Boolean argument picks where a failure is reported: true sends it to the app-wide error
// message, false to the library's chatGPTError. With no credential stored neither is set and no
// request goes out, so the missing credential counts as nothing to do.
TEST_F(ChatGPTAccountsTest, TheModelListNeedsACredentialAndReportsARefusedTokenByCaller) {
    const auto model = makeModel();
    test::awaitTask(model->chatGPTAccounts().refreshSubscriptionModels(true));
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    EXPECT_EQ(model->modelLibrary().state().chatGPTError, std::nullopt);
    EXPECT_TRUE(m_server.requests().empty());

    model->services().credentialService->saveSecret("typed token",
                                                    SharedCredentialKind::chatGPTSubscriptionToken());
    const auto refusal = "请输入 Sign in with ChatGPT 授权产生的 Access Token。";
    // The false call runs first on purpose. The app-wide message is still empty after it, which
    // proves the two channels are separate before the true call fills the second one.
    test::awaitTask(model->chatGPTAccounts().refreshSubscriptionModels(false));
    EXPECT_EQ(model->modelLibrary().state().chatGPTError, refusal);
    EXPECT_EQ(model->messages().currentErrorMessage(), std::nullopt);
    test::awaitTask(model->chatGPTAccounts().refreshSubscriptionModels(true));
    EXPECT_EQ(model->messages().currentErrorMessage(), refusal);
    EXPECT_FALSE(model->modelLibrary().state().isLoadingSubscriptionModels);
}

TEST_F(ChatGPTAccountsTest, SigningOutRemovesTheStoredCredential) {
    const auto model = makeModel();
    const auto kind = SharedCredentialKind::chatGPTSubscriptionToken();
    model->services().credentialService->saveSecret("siwc:gone", kind);
    // Marks the credential as configured by hand, because saving it through the service does not
    // go through the editor state here. The sign-out must then clear both the stored secret and
    // this mark.
    model->modelEditor().update(
        [&](ModelEditorState& fields) { fields.configuredCredentialKinds.insert(kind); });
    test::awaitTask(model->chatGPTAccounts().signOutOfChatGPT());
    EXPECT_EQ(model->services().credentialService->secret(kind), std::nullopt);
    EXPECT_FALSE(model->modelEditor().state().configuredCredentialKinds.contains(kind));
    EXPECT_EQ(model->modelEditor().state().modelCredentialRevisions.at(kind), 1);
    EXPECT_EQ(model->modelLibrary().state().chatGPTMessage, "已退出 ChatGPT 账户。");
    EXPECT_FALSE(model->modelLibrary().state().isSigningInToChatGPT);
}

// Switching to the API key connection picks DeepSeek when the library offers it and the Mosswick
// cloud otherwise, so each row builds a model with its own library. Switching to the subscription
// also drops the typed key, which belonged to the other connection.
TEST_F(ChatGPTAccountsTest, TheProviderPickerAndTheConnectionTypeFollowTheLibrary) {
    struct Row {
        bool withDeepSeek;
        const char* apiKeyProvider;
    };
    const std::array rows{Row{true, "deepseek"}, Row{false, "mosswick_cloud"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.apiKeyProvider);
        const auto model = makeModel(test::stateTestLibrary(1, "https://api.deepseek.com", row.withDeepSeek));
        auto& accounts = model->chatGPTAccounts();
        model->modelEditor().update([](ModelEditorState& fields) { fields.apiKeyDraft = "typed"; });
        accounts.selectConnectionType(true);
        EXPECT_EQ(model->modelEditor().state().selectedProvider.id(), "chatgpt_subscription");
        EXPECT_TRUE(model->modelEditor().state().apiKeyDraft.empty());
        EXPECT_EQ(accounts.selectableProviders(), LLMProvider::allCases());
        // Lets work queued by the first switch finish before the second one, so that it cannot
        // land on top of the later selection.
        test::drainEvents();

        accounts.selectConnectionType(false);
        EXPECT_EQ(model->modelEditor().state().selectedProvider.id(), row.apiKeyProvider);
        model->modelEditor().update(
            [](ModelEditorState& fields) { fields.selectedProvider = LLMProvider{"openai"}; });
        // The picker has to offer the provider that is selected now, and here it comes last in the
        // list. The list is checked for being non-empty first, because back() on an empty one is
        // undefined.
        const auto providers = accounts.selectableProviders();
        ASSERT_FALSE(providers.empty());
        EXPECT_EQ(providers.back().id(), "openai");
    }
}

} // namespace
} // namespace vellicor
