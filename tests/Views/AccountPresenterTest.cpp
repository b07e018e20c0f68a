#include "Views/Account/AccountPresenter.h"

#include "Shell/UserFacingMessage.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int index = 0; index < times; ++index) {
        text += piece;
    }
    return text;
}

TEST(AccountPresenterTest, PasswordsAreCountedInUserPerceivedCharacters) {
    struct Row {
        const char* name;
        std::string password;
        bool longEnough;
    };
    const std::array rows{
        Row{"eight ASCII letters", "abcdefgh", true},
        Row{"seven ASCII letters", "abcdefg", false},
        Row{"empty", "", false},
        Row{"eight Chinese characters (24 bytes)", repeated("密", 8), true},
        Row{"seven Chinese characters (21 bytes)", repeated("密", 7), false},
        Row{"eight emoji with skin tones", repeated("\U0001F44D\U0001F3FD", 8), true},
        Row{"seven emoji with skin tones (14 code points)", repeated("\U0001F44D\U0001F3FD", 7), false},
        Row{"seven family emoji joined by ZWJ",
            repeated("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 7), false},
        Row{"eight flags", repeated("\U0001F1E8\U0001F1F3", 8), true},
        Row{"seven e with a combining acute (14 code points)", repeated("e\u0301", 7), false},
        Row{"eight e with a combining acute", repeated("e\u0301", 8), true},
        Row{"Hangul syllables from jamo, seven", repeated("\u1100\u1161\u11A8", 7), false},
        Row{"eight spaces", "        ", true},
        Row{"CR LF counts as one", "abcdef\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountPresenter::isLongEnough(row.password), row.longEnough);
        AccountForm form;
        form.email = "me@example.org";
        form.password = row.password;
        EXPECT_EQ(AccountPresenter::canSubmitSignIn(form), row.longEnough);
        form.confirmation = row.password;
        form.currentPassword = "old";
        EXPECT_EQ(AccountPresenter::canChangePassword(form), row.longEnough);
    }
}

TEST(AccountPresenterTest, TheSignInAndResetRulesTakeTheTextsAsTyped) {
    struct Row {
        const char* name;
        AccountForm form;
        bool submit;
        bool reset;
    };
    const std::array rows{
        Row{"sign-in mode ignores the confirmation",
            {false, "me@example.org", "password1", "other", ""},
            true,
            true},
        Row{"no e-mail", {false, "", "password1", "", ""}, false, false},
        Row{"an e-mail of one space counts", {false, " ", "password1", "", ""}, true, true},
        Row{"short password, reset still possible", {false, "me@example.org", "pass", "", ""}, false, true},
        Row{"registration with the same confirmation",
            {true, "me@example.org", "password1", "password1", ""},
            true,
            true},
        Row{"registration, confirmation differs in case",
            {true, "me@example.org", "Password1", "password1", ""},
            false,
            true},
        Row{"registration, confirmation with a trailing space",
            {true, "me@example.org", "password1", "password1 ", ""},
            false,
            true},
        Row{"registration without a confirmation",
            {true, "me@example.org", "password1", "", ""},
            false,
            true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AccountPresenter::canSubmitSignIn(row.form), row.submit);
        EXPECT_EQ(AccountPresenter::canRequestReset(row.form), row.reset);
        EXPECT_EQ(AccountPresenter::present({}, row.form).submitEnabled, row.submit);
    }
}

TEST(AccountPresenterTest, TheChangeRuleNeedsTheCurrentPasswordAndTheSameConfirmation) {
    struct Row {
        const char* name;
        std::string current;
        std::string password;
        std::string confirmation;
        bool enabled;
    };
    const std::array rows{
        Row{"all given", "old-pass", "new-password", "new-password", true},
        Row{"no current password", "", "new-password", "new-password", false},
        Row{"a current password of one space", " ", "new-password", "new-password", true},
        Row{"confirmation differs", "old-pass", "new-password", "new-passworD", false},
        Row{"new password of seven", "old-pass", "1234567", "1234567", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AccountForm form;
        form.currentPassword = row.current;
        form.password = row.password;
        form.confirmation = row.confirmation;
        EXPECT_EQ(AccountPresenter::canChangePassword(form), row.enabled);
    }
}

TEST(AccountPresenterTest, PresentsTheStateOfTheAccountAndTheLastOutcome) {
    AccountForm signInForm;
    AccountForm registration;
    registration.registering = true;
    AccountState signedOut;
    signedOut.accountMessage = "密码已修改，请重新登录。";
    auto view = AccountPresenter::present(signedOut, signInForm);
    EXPECT_FALSE(view.signedIn);
    EXPECT_EQ(view.submitTitle, QStringLiteral("登录"));
    EXPECT_FALSE(view.showsConfirmation);
    EXPECT_TRUE(view.signInFormEnabled);
    EXPECT_EQ(view.message, QStringLiteral("密码已修改，请重新登录。"));
    EXPECT_EQ(view.error, std::nullopt);

    view = AccountPresenter::present(signedOut, registration);
    EXPECT_EQ(view.submitTitle, QStringLiteral("注册账户"));
    EXPECT_TRUE(view.showsConfirmation);

    AccountState signedIn;
    signedIn.accountSnapshot = AccountSnapshot{"acct-1", "me@example.org", "active"};
    signedIn.isAccountBusy = true;
    signedIn.accountError = "HTTP 401 Unauthorized";
    view = AccountPresenter::present(signedIn, signInForm);
    EXPECT_TRUE(view.signedIn);
    EXPECT_TRUE(view.busy);
    EXPECT_EQ(view.accountEmail, QStringLiteral("me@example.org"));
    EXPECT_FALSE(view.signInFormEnabled);
    EXPECT_FALSE(view.changeGroupEnabled);
    EXPECT_FALSE(view.signOutEnabled);
    EXPECT_EQ(view.message, std::nullopt);
    // Errors pass through the user-facing mapping; messages never do.
    EXPECT_EQ(view.error, UserFacingMessage::loginExpiredMessage);

    signedIn.accountError = "邮箱已被注册。";
    EXPECT_EQ(AccountPresenter::present(signedIn, signInForm).error, QStringLiteral("邮箱已被注册。"));
}

} // namespace
} // namespace vellicor
