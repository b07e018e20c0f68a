#include "Views/Account/AccountPage.h"

#include "Platform/Json.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"
#include "Views/AccountCloudFixture.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

template <class Widget = QWidget>
Widget* accountChild(const QWidget& root, const char* name) {
    auto* widget = root.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Types as a user does: the field sends textEdited for each change.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->insert(text);
}

// The page over a real state whose companion cloud service is a loopback
// server below "/cloud". The test shows account fields of its own; a press
// reaches the service and the state.
class AccountPageTest : public test::AccountCloudTest<test::AppModelTest> {
protected:
    AccountPageTest() {
        m_model = makeCloudModel();
        m_page = std::make_unique<AccountPage>(
            AccountPage::Actions{m_model->accountActions(), m_model->navigation()}, [this]() -> QWidget* {
                ++m_quotaCards;
                auto* card = new QLabel(QStringLiteral("额度"));
                card->setObjectName(QStringLiteral("quotaCard"));
                return card;
            });
        // As the page factory does: a change of the form is presented again.
        QObject::connect(m_page.get(), &AccountPage::formChanged, m_page.get(), [this] { present(); });
        m_page->resize(900, 700);
    }
    ~AccountPageTest() override {
        m_page.reset();
        m_model.reset();
    }

    // Lets the requests the page started finish and their outcomes land.
    void settle() {
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            test::drainEvents();
        }
    }
    // Shows `account` (not the state's own fields) with the form as typed.
    void apply(const AccountState& account) {
        m_shown = account;
        present();
    }
    void present() { m_page->apply(AccountPresenter::present(m_shown, m_page->form())); }
    void signInThroughTheState() {
        test::awaitTask(m_model->accountActions().accountSignIn("me@example.org", "secret-pass", "", false));
        ASSERT_TRUE(m_model->account().state().accountSnapshot);
    }

    std::unique_ptr<AppModel> m_model;
    int m_quotaCards = 0;
    AccountState m_shown;
    std::unique_ptr<AccountPage> m_page;
};

TEST_F(AccountPageTest, TheSignInFormSendsWhatWasTypedAndEmptiesThePasswordsWhenTheActionEnds) {
    // A stored sign-in whose record is not held yet.
    signInThroughTheState();
    m_model->account().update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });
    apply({});
    m_page->show();
    settle();
    EXPECT_TRUE(m_model->account().state().accountSnapshot) << "showing the page restores a stored sign-in";
    const auto signInsBefore = sentBodies("auth/login").size();

    auto* email = accountChild<QLineEdit>(*m_page, "accountEmailField");
    auto* password = accountChild<QLineEdit>(*m_page, "accountPasswordField");
    auto* confirmation = accountChild<QLineEdit>(*m_page, "accountConfirmationField");
    auto* submit = accountChild<QAbstractButton>(*m_page, "accountSubmitButton");
    auto* reset = accountChild<QAbstractButton>(*m_page, "forgotPasswordButton");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(confirmation->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(confirmation->isVisible()) << "no confirmation when signing in";
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(reset->isEnabled());

    typeInto(email, QStringLiteral(" "));
    EXPECT_TRUE(reset->isEnabled()) << "an e-mail of one space is an e-mail";
    typeInto(password, QStringLiteral("密码密码密码密"));
    EXPECT_FALSE(submit->isEnabled()) << "seven characters";
    typeInto(password, QStringLiteral("码"));
    EXPECT_TRUE(submit->isEnabled()) << "eight Chinese characters are eight";

    // Return submits nothing on this page.
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(email, Qt::Key_Enter);
    settle();
    EXPECT_EQ(sentBodies("auth/login").size(), signInsBefore);

    reset->click();
    settle();
    const auto resets = sentBodies("auth/forgot-password");
    ASSERT_EQ(resets.size(), 1U);
    EXPECT_EQ(resets.front().at("email"), " ");

    submit->click();
    EXPECT_EQ(password->text(), QStringLiteral("密码密码密码密码")) << "kept while the action runs";
    settle();
    const auto signIns = sentBodies("auth/login");
    ASSERT_EQ(signIns.size(), signInsBefore + 1);
    EXPECT_EQ(signIns.back().at("email"), " ");
    EXPECT_EQ(signIns.back().at("password"), "密码密码密码密码");
    EXPECT_TRUE(sentBodies("auth/register").empty());

    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(email->text(), QStringLiteral(" "));
    EXPECT_FALSE(submit->isEnabled());
}

TEST_F(AccountPageTest, RegistrationNeedsTheSameConfirmationAndSwitchingBackKeepsTheFields) {
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::account; });
    apply({});
    m_page->show();
    auto* password = accountChild<QLineEdit>(*m_page, "accountPasswordField");
    auto* confirmation = accountChild<QLineEdit>(*m_page, "accountConfirmationField");
    auto* submit = accountChild<QAbstractButton>(*m_page, "accountSubmitButton");
    typeInto(accountChild<QLineEdit>(*m_page, "accountEmailField"), QStringLiteral("me@example.org"));
    typeInto(password, QStringLiteral("Password1"));
    EXPECT_TRUE(submit->isEnabled());

    accountChild<QAbstractButton>(*m_page, "segment:register")->click();
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(submit->text(), QStringLiteral("注册账户"));
    EXPECT_FALSE(submit->isEnabled());
    typeInto(confirmation, QStringLiteral("password1"));
    EXPECT_FALSE(submit->isEnabled()) << "case differs";
    confirmation->selectAll();
    typeInto(confirmation, QStringLiteral("Password1 "));
    EXPECT_FALSE(submit->isEnabled()) << "trailing space";

    accountChild<QAbstractButton>(*m_page, "segment:signIn")->click();
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QStringLiteral("登录"));
    EXPECT_EQ(confirmation->text(), QStringLiteral("Password1 "));

    accountChild<QAbstractButton>(*m_page, "segment:register")->click();
    confirmation->selectAll();
    typeInto(confirmation, QStringLiteral("Password1"));
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    settle();
    const auto registrations = sentBodies("auth/register");
    ASSERT_EQ(registrations.size(), 1U);
    EXPECT_EQ(registrations.front().at("password_confirmation"), "Password1");
    EXPECT_TRUE(sentBodies("auth/login").empty());

    // While busy the form is disabled as a whole and the spinner turns.
    AccountState busy;
    busy.isAccountBusy = true;
    apply(busy);
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountSignInForm")->isEnabled());
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "accountBusySpinner")->isVisible());
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "account.backToMain")->isEnabled());
    accountChild<QAbstractButton>(*m_page, "account.backToMain")->click();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::dashboard);
}

TEST_F(AccountPageTest, SignedInItShowsTheQuotaPlaceThePasswordChangeAndTheOutcomeLines) {
    AccountState signedIn;
    signedIn.accountSnapshot = AccountSnapshot{"acct-1", "me@example.org", "active"};
    signedIn.accountError = "服务器繁忙。";
    signInThroughTheState();
    const auto readsBefore = sentBodies("account").size();
    apply(signedIn);
    m_page->show();
    settle();
    EXPECT_EQ(sentBodies("account").size(), readsBefore + 1)
        << "showing the page reads the account held again";
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountSignInForm")->isVisible());
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "cloudQuotaContainer")->isVisible());
    EXPECT_NE(accountChild<QWidget>(*m_page, "quotaCard"), nullptr);
    EXPECT_EQ(accountChild<WorkspaceLabel>(*m_page, "accountError")->text(), QStringLiteral("服务器繁忙。"));
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountMessage")->isVisible());

    auto* group = accountChild<WorkspaceDisclosure>(*m_page, "changePasswordGroup");
    EXPECT_FALSE(group->isExpanded()) << "collapsed at first";
    group->header()->click();
    auto* current = accountChild<QLineEdit>(*m_page, "currentPasswordField");
    auto* fresh = accountChild<QLineEdit>(*m_page, "newPasswordField");
    auto* repeat = accountChild<QLineEdit>(*m_page, "newPasswordConfirmationField");
    auto* change = accountChild<QAbstractButton>(*m_page, "changePasswordButton");
    for (auto* field : {current, fresh, repeat}) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    typeInto(fresh, QStringLiteral("new-password"));
    typeInto(repeat, QStringLiteral("new-password"));
    EXPECT_FALSE(change->isEnabled()) << "no current password";
    typeInto(current, QStringLiteral("old-pass"));
    ASSERT_TRUE(change->isEnabled());
    QTest::keyClick(repeat, Qt::Key_Return);
    settle();
    EXPECT_TRUE(sentBodies("account/password").empty());
    change->click();
    settle();
    const auto changes = sentBodies("account/password");
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes.front().at("current_password"), "old-pass");
    EXPECT_EQ(changes.front().at("password"), "new-password");
    EXPECT_EQ(changes.front().at("password_confirmation"), "new-password");
    for (auto* field : {current, fresh, repeat}) {
        EXPECT_TRUE(field->text().isEmpty());
    }

    accountChild<QAbstractButton>(*m_page, "signOutButton")->click();
    settle();
    EXPECT_EQ(m_model->account().state().accountMessage, "已退出登录，本机论文和报告保留。");

    // Signed out after the change: the sign-in form with the green line.
    AccountState signedOut;
    signedOut.accountMessage = "密码已修改，请重新登录。";
    apply(signedOut);
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "accountSignInForm")->isVisible());
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountSignedIn")->isVisible());
    EXPECT_EQ(accountChild<WorkspaceLabel>(*m_page, "accountMessage")->text(),
              QStringLiteral("密码已修改，请重新登录。"));
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountError")->isVisible());
    apply(signedIn);
    EXPECT_EQ(m_quotaCards, 1) << "the card is made once";
}

} // namespace
} // namespace vellicor
