/*
 * Checks the view data behind the ChatGPT account block by passing hand-built states straight to
 * the presenters, with no widget involved. Two table-driven tests start each row from a fresh
 * two-account state, set that row's flags and compare the view that comes back, once for the model
 * editor's block and once for the picker's section. The last test does the same for the model
 * library card, but keeps one state and adds fields to it, so its steps depend on their order.
 */
#include "Views/Models/ModelAccountBlockPresenter.h"
#include "Views/Models/ModelLibraryCard.h"

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// The first account has an address and a stored credential, the second has neither. Callers set
// the active id themselves.
ModelLibraryState twoAccounts() {
    ModelLibraryState state;
    state.chatGPTAccounts = {{"client-aaaaaa", "sa", "a@example.org", true},
                             {"client-bbbbbb", "sb", std::nullopt, false}};
    return state;
}

// Status and sign-out are checked apart because they can disagree: in the last row an id is
// active, so the sign-out shows, while the status is signedOut.
TEST(ModelAccountBlockPresenterTest, TheSheetsBlockTellsSignedInManualTokenAndSignedOutApart) {
    struct Row {
        const char* name;
        std::optional<std::string> active;
        bool tokenStored;
        ModelAccountStatus status;
        bool signOut;
    };
    const std::array rows{
        Row{"signed in", "client-aaaaaa", true, ModelAccountStatus::signedIn, true},
        Row{"manual token", std::nullopt, true, ModelAccountStatus::manualToken, false},
        Row{"signed out", std::nullopt, false, ModelAccountStatus::signedOut, false},
        // An active id that matches no listed account still offers the sign-out.
        Row{"unknown active id", "gone", false, ModelAccountStatus::signedOut, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = twoAccounts();
        state.activeChatGPTAccountID = row.active;
        const auto view = ModelAccountBlockPresenter::editorBlock(state, row.tokenStored);
        EXPECT_EQ(view.status, row.status);
        EXPECT_EQ(view.showsSignOut, row.signOut);
        // Nothing is loading in these rows, so the stored token alone decides. The state further
        // down shows loading disabling the refresh even with a token.
        EXPECT_EQ(view.refreshEnabled, row.tokenStored);
        ASSERT_EQ(view.rows.size(), 2u);
        // The second account is not the active one in any row, so it offers the switch, even
        // though it has no stored credential.
        EXPECT_EQ(view.rows[1].buttonTitle, QStringLiteral("使用此账户"));
    }
    auto state = twoAccounts();
    state.activeChatGPTAccountID = "client-aaaaaa";
    state.isLoadingSubscriptionModels = true;
    state.chatGPTError = "boom";
    const auto view = ModelAccountBlockPresenter::editorBlock(state, true);
    EXPECT_EQ(view.activeName, QStringLiteral("a@example.org"));
    // The active account's row offers a new sign-in instead of a switch. Its label joins the
    // address with the tail of the id, so client-aaaaaa gives aaaaaa.
    EXPECT_EQ(view.rows[0].buttonTitle, QStringLiteral("重新登录"));
    EXPECT_EQ(view.rows[0].action, ModelAccountRowAction::signInAgain);
    EXPECT_EQ(view.rows[0].label, QStringLiteral("a@example.org · aaaaaa"));
    EXPECT_EQ(view.refreshTitle, QStringLiteral("获取中…"));
    EXPECT_FALSE(view.refreshEnabled);
    EXPECT_EQ(view.error, QStringLiteral("boom"));
}

TEST(ModelAccountBlockPresenterTest, ThePickersSectionFollowsTheBusyFlags) {
    struct Row {
        const char* name;
        bool signingIn;
        bool loading;
        bool tokenStored;
        std::optional<std::string> active;
        QString signInTitle;
        ModelSignInSecondButton second;
        QString modelsTitle;
        bool modelsEnabled;
    };
    // The signing-in row keeps a token and an active account, which shows that a running sign-in
    // outranks both: the second button cancels instead of signing out, and fetching models is off.
    const std::array rows{
        Row{"idle signed out", false, false, false, std::nullopt, QStringLiteral("使用 ChatGPT 登录"),
            ModelSignInSecondButton::none, QStringLiteral("获取账户可用模型"), false},
        Row{"idle signed in", false, false, true, "client-aaaaaa", QStringLiteral("使用 ChatGPT 登录"),
            ModelSignInSecondButton::signOut, QStringLiteral("获取账户可用模型"), true},
        Row{"signing in", true, false, true, "client-aaaaaa", QStringLiteral("等待浏览器授权…"),
            ModelSignInSecondButton::cancelSignIn, QStringLiteral("获取账户可用模型"), false},
        Row{"listing models", false, true, true, "client-aaaaaa", QStringLiteral("使用 ChatGPT 登录"),
            ModelSignInSecondButton::signOut, QStringLiteral("获取中…"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto state = twoAccounts();
        state.isSigningInToChatGPT = row.signingIn;
        state.isLoadingSubscriptionModels = row.loading;
        state.activeChatGPTAccountID = row.active;
        const auto view = ModelAccountBlockPresenter::pickerSection(state, row.tokenStored);
        EXPECT_EQ(view.signInTitle, row.signInTitle);
        // Only a running sign-in locks these two. While models are being listed they stay enabled.
        EXPECT_EQ(view.signInEnabled, !row.signingIn);
        EXPECT_EQ(view.rowsEnabled, !row.signingIn);
        EXPECT_EQ(view.secondButton, row.second);
        EXPECT_EQ(view.modelsTitle, row.modelsTitle);
        EXPECT_EQ(view.modelsEnabled, row.modelsEnabled);
        // An account without a stored credential signs in again rather than switching.
        EXPECT_EQ(view.rows[1].buttonTitle, QStringLiteral("重新登录"));
        // The action stays use although the title asks for a new sign-in, unlike the active row of
        // the editor's block, which carries signInAgain.
        EXPECT_EQ(view.rows[1].action, ModelAccountRowAction::use);
    }
}

TEST(ModelAccountBlockPresenterTest, TheLibraryControlSaysOnlyThatTheRefreshWorked) {
    ModelLibraryRefreshState state;
    EXPECT_EQ(ModelLibraryCard::statusLine(state), std::nullopt);
    EXPECT_EQ(ModelLibraryCard::buttonTitle(state), QStringLiteral("更新模型库"));
    state.message = "模型库已更新至 7";
    // The 7 in the message does not reach the status line, which shows a fixed text.
    EXPECT_EQ(ModelLibraryCard::statusLine(state),
              (ModelLibraryStatusLine{QStringLiteral("模型库已更新。"), false}));
    state.error = "尚未配置模型库服务地址。";
    // The message is still set here, so this also shows that an error wins over it.
    EXPECT_EQ(ModelLibraryCard::statusLine(state),
              (ModelLibraryStatusLine{QStringLiteral("尚未配置模型库服务地址。"), true}));
    state.isUpdating = true;
    EXPECT_EQ(ModelLibraryCard::buttonTitle(state), QStringLiteral("更新中…"));
}

} // namespace
} // namespace vellicor
