#include "Views/Account/AccountView.h"

#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Views/Account/AccountOperations.h"

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Holds the arguments of one signIn call. Signing in and registering share that call, so the flag
// is what tells them apart.
struct SignInCall {
    std::string email;
    std::string password;
    std::string confirmation;
    bool registering = false;
};

// Records what the page asks for; an action ends when the test says so.
class RecordingAccountOperations final : public AccountOperations {
public:
    int appears = 0;
    std::vector<SignInCall> signIns;
    std::vector<std::string> resets;
    std::vector<std::vector<std::string>> changes;
    int signOuts = 0;
    int backs = 0;
    // Holds the callback of the latest sign-in or password change; a second action before finish()
    // would overwrite it.
    std::function<void()> pendingFinish;

    void appear() override { ++appears; }
    void signIn(std::string email, std::string password, std::string confirmation, bool registering,
                std::function<void()> finished) override {
        signIns.push_back({std::move(email), std::move(password), std::move(confirmation), registering});
        pendingFinish = std::move(finished);
    }
    void requestPasswordReset(std::string email) override { resets.push_back(std::move(email)); }
    void changePassword(std::string current, std::string password, std::string confirmation,
                        std::function<void()> finished) override {
        changes.push_back({std::move(current), std::move(password), std::move(confirmation)});
        pendingFinish = std::move(finished);
    }
    void signOut() override { ++signOuts; }
    void backToMain() override { ++backs; }

    void finish() {
        // Moved to a local and cleared before the call, so a callback that starts another action
        // can store its own without it being wiped afterwards.
        auto finished = std::move(pendingFinish);
        pendingFinish = nullptr;
        // Fails the test when no action is pending. ASSERT leaves just this function, so the
        // calling test goes on.
        ASSERT_TRUE(finished);
        finished();
    }
};

// Looks the widget up by object name and type at any depth. EXPECT is used because ASSERT cannot
// return from a function with a value; the null pointer still reaches the caller, and the streamed
// name says which lookup failed.
template <class Widget = QWidget>
Widget* accountChild(const QWidget& root, const char* name) {
    auto* widget = root.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Types as a user does: the field sends textEdited for each change.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    // setText would not send textEdited, but insert does. It adds at the cursor and replaces a
    // selection, so two calls in a row append, and selectAll() before a call overwrites.
    field->insert(text);
}

class AccountViewTest : public ::testing::Test {
protected:
    // The second argument is a factory for the quota card. It counts its calls so that a test can
    // tell whether the page built the card again.
    AccountViewTest()
        : m_page(m_operations, [this]() -> QWidget* {
            ++m_quotaCards;
            auto* card = new QLabel(QStringLiteral("额度"));
            card->setObjectName(QStringLiteral("quotaCard"));
            return card;
        }) {
        m_page.resize(900, 700);
    }

    RecordingAccountOperations m_operations;
    int m_quotaCards = 0;
    // Declared last so that the recorder and the counter exist before the page is built and
    // outlive it, since the page is given both through its constructor arguments.
    AccountView m_page;
};

TEST_F(AccountViewTest, TheSignInFormSendsWhatWasTypedAndEmptiesThePasswordsWhenTheActionEnds) {
    // A default snapshot has no account, which puts the page in its signed-out form.
    m_page.apply({});
    m_page.show();
    EXPECT_EQ(m_operations.appears, 1) << "showing the page restores a stored sign-in";

    auto* email = accountChild<QLineEdit>(m_page, "accountEmailField");
    auto* password = accountChild<QLineEdit>(m_page, "accountPasswordField");
    auto* confirmation = accountChild<QLineEdit>(m_page, "accountConfirmationField");
    auto* submit = accountChild<QAbstractButton>(m_page, "accountSubmitButton");
    auto* reset = accountChild<QAbstractButton>(m_page, "forgotPasswordButton");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirmation->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(confirmation->isVisible()) << "no confirmation when signing in";
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(reset->isEnabled());

    // The address is not trimmed before it is judged empty or sent: the single space enables the
    // reset button and reaches both operations unchanged.
    typeInto(email, QStringLiteral(" "));
    EXPECT_TRUE(reset->isEnabled()) << "an e-mail of one space is an e-mail";
    // Seven of these characters already take 21 bytes in UTF-8, so a limit of eight counted in
    // bytes would wrongly pass here. The next insert appends the eighth character.
    typeInto(password, QStringLiteral("密码密码密码密"));
    EXPECT_FALSE(submit->isEnabled()) << "seven characters";
    typeInto(password, QStringLiteral("码"));
    EXPECT_TRUE(submit->isEnabled()) << "eight Chinese characters are eight";

    // Return submits nothing on this page.
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(email, Qt::Key_Enter);
    EXPECT_TRUE(m_operations.signIns.empty());

    reset->click();
    ASSERT_EQ(m_operations.resets.size(), 1U);
    EXPECT_EQ(m_operations.resets.front(), " ");

    submit->click();
    ASSERT_EQ(m_operations.signIns.size(), 1U);
    EXPECT_EQ(m_operations.signIns.front().email, " ");
    EXPECT_EQ(m_operations.signIns.front().password, "密码密码密码密码");
    EXPECT_FALSE(m_operations.signIns.front().registering);
    // The field is emptied by the finished callback and not by the click, so the text is still
    // there until finish() runs.
    EXPECT_EQ(password->text(), QStringLiteral("密码密码密码密码")) << "kept while the action runs";

    m_operations.finish();
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(email->text(), QStringLiteral(" "));
    // With the password gone the form is incomplete again, although the e-mail stays.
    EXPECT_FALSE(submit->isEnabled());
}

TEST_F(AccountViewTest, RegistrationNeedsTheSameConfirmationAndSwitchingBackKeepsTheFields) {
    m_page.apply({});
    m_page.show();
    auto* password = accountChild<QLineEdit>(m_page, "accountPasswordField");
    auto* confirmation = accountChild<QLineEdit>(m_page, "accountConfirmationField");
    auto* submit = accountChild<QAbstractButton>(m_page, "accountSubmitButton");
    typeInto(accountChild<QLineEdit>(m_page, "accountEmailField"), QStringLiteral("me@example.org"));
    typeInto(password, QStringLiteral("Password1"));
    // In sign-in mode the empty confirmation does not count.
    EXPECT_TRUE(submit->isEnabled());

    accountChild<QAbstractButton>(m_page, "segment:register")->click();
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(submit->text(), QStringLiteral("注册账户"));
    EXPECT_FALSE(submit->isEnabled());
    // The confirmation must match exactly: a different case fails here, and one extra space at the
    // end fails below.
    typeInto(confirmation, QStringLiteral("password1"));
    EXPECT_FALSE(submit->isEnabled()) << "case differs";
    confirmation->selectAll();
    typeInto(confirmation, QStringLiteral("Password1 "));
    EXPECT_FALSE(submit->isEnabled()) << "trailing space";

    accountChild<QAbstractButton>(m_page, "segment:signIn")->click();
    // The mismatching confirmation is kept but ignored in this mode, so the button comes back on.
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QStringLiteral("登录"));
    EXPECT_EQ(confirmation->text(), QStringLiteral("Password1 "));

    accountChild<QAbstractButton>(m_page, "segment:register")->click();
    confirmation->selectAll();
    typeInto(confirmation, QStringLiteral("Password1"));
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    ASSERT_EQ(m_operations.signIns.size(), 1U);
    EXPECT_TRUE(m_operations.signIns.front().registering);
    EXPECT_EQ(m_operations.signIns.front().confirmation, "Password1");

    // While busy the form is disabled as a whole and the spinner turns.
    AccountPageSnapshot busy;
    // Busy comes from the snapshot, not from the click above, whose callback is still pending.
    busy.isAccountBusy = true;
    m_page.apply(busy);
    EXPECT_FALSE(accountChild<QWidget>(m_page, "accountSignInForm")->isEnabled());
    EXPECT_TRUE(accountChild<QWidget>(m_page, "accountBusySpinner")->isVisible());
    // The way back lies outside the disabled form, so a running action does not trap the user on
    // the page.
    EXPECT_TRUE(accountChild<QWidget>(m_page, "account.backToMain")->isEnabled());
    accountChild<QAbstractButton>(m_page, "account.backToMain")->click();
    EXPECT_EQ(m_operations.backs, 1);
}

TEST_F(AccountViewTest, SignedInItShowsTheQuotaPlaceThePasswordChangeAndTheOutcomeLines) {
    AccountPageSnapshot signedIn;
    signedIn.account = AccountSnapshot{"acct-1", "me@example.org", "active"};
    // An error can be shown next to a signed-in account; the message line stays hidden because the
    // snapshot carries none.
    signedIn.accountError = "服务器繁忙。";
    m_page.apply(signedIn);
    m_page.show();
    EXPECT_FALSE(accountChild<QWidget>(m_page, "accountSignInForm")->isVisible());
    EXPECT_TRUE(accountChild<QWidget>(m_page, "cloudQuotaContainer")->isVisible());
    EXPECT_NE(accountChild<QWidget>(m_page, "quotaCard"), nullptr);
    EXPECT_EQ(accountChild<WorkspaceLabel>(m_page, "accountError")->text(), QStringLiteral("服务器繁忙。"));
    EXPECT_FALSE(accountChild<QWidget>(m_page, "accountMessage")->isVisible());

    auto* group = accountChild<WorkspaceDisclosure>(m_page, "changePasswordGroup");
    EXPECT_FALSE(group->isExpanded()) << "collapsed at first";
    group->header()->click();
    auto* current = accountChild<QLineEdit>(m_page, "currentPasswordField");
    auto* fresh = accountChild<QLineEdit>(m_page, "newPasswordField");
    auto* repeat = accountChild<QLineEdit>(m_page, "newPasswordConfirmationField");
    auto* change = accountChild<QAbstractButton>(m_page, "changePasswordButton");
    for (auto* field : {current, fresh, repeat}) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    // The new password and its repeat go in first, so the empty current password is what keeps the
    // button off.
    typeInto(fresh, QStringLiteral("new-password"));
    typeInto(repeat, QStringLiteral("new-password"));
    EXPECT_FALSE(change->isEnabled()) << "no current password";
    typeInto(current, QStringLiteral("old-pass"));
    ASSERT_TRUE(change->isEnabled());
    QTest::keyClick(repeat, Qt::Key_Return);
    EXPECT_TRUE(m_operations.changes.empty());
    change->click();
    ASSERT_EQ(m_operations.changes.size(), 1U);
    EXPECT_EQ(m_operations.changes.front(),
              (std::vector<std::string>{"old-pass", "new-password", "new-password"}));
    // Ending the change empties all three fields, the current password included.
    m_operations.finish();
    for (auto* field : {current, fresh, repeat}) {
        EXPECT_TRUE(field->text().isEmpty());
    }

    accountChild<QAbstractButton>(m_page, "signOutButton")->click();
    EXPECT_EQ(m_operations.signOuts, 1);

    // Signed out after the change: the sign-in form with the green line.
    AccountPageSnapshot signedOut;
    signedOut.accountMessage = "密码已修改，请重新登录。";
    m_page.apply(signedOut);
    EXPECT_TRUE(accountChild<QWidget>(m_page, "accountSignInForm")->isVisible());
    EXPECT_FALSE(accountChild<QWidget>(m_page, "accountSignedIn")->isVisible());
    EXPECT_EQ(accountChild<WorkspaceLabel>(m_page, "accountMessage")->text(),
              QStringLiteral("密码已修改，请重新登录。"));
    EXPECT_FALSE(accountChild<QWidget>(m_page, "accountError")->isVisible());
    // The page has gone from signed in to signed out and back, and the factory must still have run
    // once.
    m_page.apply(signedIn);
    EXPECT_EQ(m_quotaCards, 1) << "the card is made once";
}

} // namespace
} // namespace vellicor
