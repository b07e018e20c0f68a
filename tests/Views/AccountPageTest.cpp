#include "Views/Account/AccountPage.h"

#include "Platform/Json.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"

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

constexpr const char* accountViewTokensReply =
    R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":3600,"token_type":"bearer",)"
    R"("account":{"id":"acct-1","email":"me@example.org","status":"active"}})";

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
// server below "/cloud": each "METHOD path" answers with its standing
// reply, else 404. The test applies what the page shows; a press reaches
// the service and the state.
class AccountPageTest : public test::AppModelTest {
protected:
    AccountPageTest() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            const auto key = request.method + " " + request.path.substr(std::string("/cloud/v1/").size());
            const std::lock_guard lock(m_mutex);
            const auto found = m_replies.find(key);
            const auto reply = found == m_replies.end()
                                   ? std::pair<int, std::string>{404, R"({"detail":"Not Found"})"}
                                   : found->second;
            response.status = reply.first;
            response.set_content(reply.second, "application/json");
        };
        m_server.server().Get(R"(/cloud/v1/.*)", handler);
        m_server.server().Post(R"(/cloud/v1/.*)", handler);
        m_replies["POST auth/login"] = {200, accountViewTokensReply};
        m_replies["POST auth/register"] = {201, accountViewTokensReply};
        m_replies["GET account"] = {200, R"({"id":"acct-1","email":"me@example.org","status":"active"})"};
        m_replies["POST auth/forgot-password"] = {200, R"({"message":"邮件已发送。"})"};
        m_replies["POST account/password"] = {200, "{}"};
        m_replies["POST auth/logout"] = {200, R"({"message":"ok"})"};

        m_model = makeModel();
        // Tracking follows a sign-in; it has its own tests.
        m_model->contentBootstrap().hooks().startTopicTrackingSync = [] {};
        m_model->runFollowUps().refreshTopicTracking = []() -> QCoro::Task<> { co_return; };
        m_page = std::make_unique<AccountPage>(
            AccountPage::Actions{m_model->accountActions(), m_model->navigation()}, [this]() -> QWidget* {
                ++m_quotaCards;
                auto* card = new QLabel(QStringLiteral("额度"));
                card->setObjectName(QStringLiteral("quotaCard"));
                return card;
            });
        m_page->resize(900, 700);
    }
    ~AccountPageTest() override {
        m_page.reset();
        m_model.reset();
    }

    // The bodies sent to that path, oldest first.
    std::vector<Json> sent(const std::string& path) const {
        std::vector<Json> bodies;
        for (const auto& request : m_server.requests()) {
            if (request.path == "/cloud/v1/" + path) {
                bodies.push_back(parseJSON(request.body).value_or(Json()));
            }
        }
        return bodies;
    }
    // Lets the requests the page started finish and their outcomes land.
    void settle() {
        for (int round = 0; round < 40; ++round) {
            m_model->context().environment().workers->waitForDone();
            test::drainEvents();
        }
    }
    void signInThroughTheState() {
        test::awaitTask(m_model->accountActions().accountSignIn("me@example.org", "secret-pass", "", false));
        ASSERT_TRUE(m_model->account().state().accountSnapshot);
    }

    std::mutex m_mutex;
    std::map<std::string, std::pair<int, std::string>> m_replies; // guarded by m_mutex
    std::unique_ptr<AppModel> m_model;
    int m_quotaCards = 0;
    std::unique_ptr<AccountPage> m_page;
};

TEST_F(AccountPageTest, TheSignInFormSendsWhatWasTypedAndEmptiesThePasswordsWhenTheActionEnds) {
    // A stored sign-in whose record is not held yet.
    signInThroughTheState();
    m_model->account().update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });
    m_page->apply({});
    m_page->show();
    settle();
    EXPECT_TRUE(m_model->account().state().accountSnapshot) << "showing the page restores a stored sign-in";
    const auto signInsBefore = sent("auth/login").size();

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
    EXPECT_EQ(sent("auth/login").size(), signInsBefore);

    reset->click();
    settle();
    const auto resets = sent("auth/forgot-password");
    ASSERT_EQ(resets.size(), 1U);
    EXPECT_EQ(resets.front().at("email"), " ");

    submit->click();
    EXPECT_EQ(password->text(), QStringLiteral("密码密码密码密码")) << "kept while the action runs";
    settle();
    const auto signIns = sent("auth/login");
    ASSERT_EQ(signIns.size(), signInsBefore + 1);
    EXPECT_EQ(signIns.back().at("email"), " ");
    EXPECT_EQ(signIns.back().at("password"), "密码密码密码密码");
    EXPECT_TRUE(sent("auth/register").empty());

    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(email->text(), QStringLiteral(" "));
    EXPECT_FALSE(submit->isEnabled());
}

TEST_F(AccountPageTest, RegistrationNeedsTheSameConfirmationAndSwitchingBackKeepsTheFields) {
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::account; });
    m_page->apply({});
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
    const auto registrations = sent("auth/register");
    ASSERT_EQ(registrations.size(), 1U);
    EXPECT_EQ(registrations.front().at("password_confirmation"), "Password1");
    EXPECT_TRUE(sent("auth/login").empty());

    // While busy the form is disabled as a whole and the spinner turns.
    AccountPageSnapshot busy;
    busy.isAccountBusy = true;
    m_page->apply(busy);
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountSignInForm")->isEnabled());
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "accountBusySpinner")->isVisible());
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "account.backToMain")->isEnabled());
    accountChild<QAbstractButton>(*m_page, "account.backToMain")->click();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::dashboard);
}

TEST_F(AccountPageTest, SignedInItShowsTheQuotaPlaceThePasswordChangeAndTheOutcomeLines) {
    AccountPageSnapshot signedIn;
    signedIn.account = AccountSnapshot{"acct-1", "me@example.org", "active"};
    signedIn.accountError = "服务器繁忙。";
    signInThroughTheState();
    const auto readsBefore = sent("account").size();
    m_page->apply(signedIn);
    m_page->show();
    settle();
    EXPECT_EQ(sent("account").size(), readsBefore + 1) << "showing the page reads the account held again";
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
    EXPECT_TRUE(sent("account/password").empty());
    change->click();
    settle();
    const auto changes = sent("account/password");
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
    AccountPageSnapshot signedOut;
    signedOut.accountMessage = "密码已修改，请重新登录。";
    m_page->apply(signedOut);
    EXPECT_TRUE(accountChild<QWidget>(*m_page, "accountSignInForm")->isVisible());
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountSignedIn")->isVisible());
    EXPECT_EQ(accountChild<WorkspaceLabel>(*m_page, "accountMessage")->text(),
              QStringLiteral("密码已修改，请重新登录。"));
    EXPECT_FALSE(accountChild<QWidget>(*m_page, "accountError")->isVisible());
    m_page->apply(signedIn);
    EXPECT_EQ(m_quotaCards, 1) << "the card is made once";
}

} // namespace
} // namespace vellicor
