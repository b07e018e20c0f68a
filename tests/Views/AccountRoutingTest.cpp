#include "Platform/Json.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/AwaitTask.h"
#include "Views/Account/AccountPage.h"
#include "Views/AccountCloudFixture.h"
#include "Views/Feedback/FeedbackSheet.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The main window over a real state whose companion cloud service is a
// loopback server below "/cloud".
class AccountRoutingTest : public AccountCloudTest<RoutedWindowTest> {
protected:
    AccountRoutingTest() {
        m_model = makeCloudModel();
        openWindow();
    }

    // The section shown and everything its page asked for done.
    void showSection(SidebarSection section) {
        route(section);
        settle();
    }
    AccountPage* accountPage() const { return m_view->findChild<AccountPage*>(); }
    static void typeInto(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->insert(text);
    }
    void signInFromThePage(const QString& password) {
        auto* page = accountPage();
        ASSERT_NE(page, nullptr);
        typeInto(namedChild<QLineEdit>(page, "accountEmailField"), QStringLiteral("me@example.org"));
        typeInto(namedChild<QLineEdit>(page, "accountPasswordField"), password);
        namedChild<QAbstractButton>(page, "accountSubmitButton")->click();
        settle();
    }
};

TEST_F(AccountRoutingTest, TheAccountPageSignsInChangesThePasswordAndFallsBackWhenTheServiceRefuses) {
    showSection(SidebarSection::account);
    auto* page = accountPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(namedChild(page, "accountSignInForm")->isVisible());
    EXPECT_TRUE(sent("account").empty()) << "no stored sign-in, nothing to read";

    signInFromThePage(QStringLiteral("secret-pass"));
    ASSERT_TRUE(m_model->account().state().accountSnapshot);
    ASSERT_EQ(sent("auth/login").size(), 1U);
    const auto login = parseJSON(sent("auth/login").front().body);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->at("email"), "me@example.org");
    EXPECT_EQ(login->at("password"), "secret-pass");
    EXPECT_FALSE(namedChild(page, "accountSignInForm")->isVisible());
    EXPECT_TRUE(namedChild(page, "accountSignedIn")->isVisible());
    EXPECT_NE(page->quotaContainer(), nullptr);
    EXPECT_TRUE(namedChild<QLineEdit>(page, "accountPasswordField")->text().isEmpty());

    // The password change ends the session: the sign-in form with the green line.
    serve("POST account/password", 200, "{}");
    namedChild<WorkspaceDisclosure>(page, "changePasswordGroup")->header()->click();
    typeInto(namedChild<QLineEdit>(page, "currentPasswordField"), QStringLiteral("secret-pass"));
    typeInto(namedChild<QLineEdit>(page, "newPasswordField"), QStringLiteral("新的密码新的密码"));
    typeInto(namedChild<QLineEdit>(page, "newPasswordConfirmationField"), QStringLiteral("新的密码新的密码"));
    namedChild<QAbstractButton>(page, "changePasswordButton")->click();
    settle();
    ASSERT_EQ(sent("account/password").size(), 1U);
    EXPECT_EQ(m_model->account().state().accountSnapshot, std::nullopt);
    EXPECT_TRUE(namedChild(page, "accountSignInForm")->isVisible());
    EXPECT_EQ(namedChild<WorkspaceLabel>(page, "accountMessage")->text(),
              QStringLiteral("密码已修改，请重新登录。"));
    for (const char* name : {"currentPasswordField", "newPasswordField", "newPasswordConfirmationField",
                             "accountPasswordField"}) {
        EXPECT_TRUE(namedChild<QLineEdit>(page, name)->text().isEmpty()) << name;
    }

    // Signed in again, the page shown anew reads the account; a refusal
    // ends the session shown and the red line says why.
    signInFromThePage(QStringLiteral("新的密码新的密码"));
    ASSERT_TRUE(m_model->account().state().accountSnapshot);
    showSection(SidebarSection::dashboard);
    serve("GET account", 401, R"({"detail":"unauthorized"})");
    serve("POST auth/refresh", 401, R"({"detail":"unauthorized"})");
    showSection(SidebarSection::account);
    page = accountPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(m_model->account().state().accountSnapshot, std::nullopt);
    EXPECT_TRUE(namedChild(page, "accountSignInForm")->isVisible());
    EXPECT_EQ(namedChild<WorkspaceLabel>(page, "accountError")->text(),
              QStringLiteral("登录已失效，请重新登录后再试。"));
    EXPECT_FALSE(namedChild(page, "accountMessage")->isVisible());

    namedChild<QAbstractButton>(page, "account.backToMain")->click();
    settle();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::dashboard);
}

TEST_F(AccountRoutingTest, TheFeedbackSheetSendsWhatItsPreviewShows) {
    WorkflowRecord workflow;
    workflow.id = "wf-a";
    workflow.name = "神经科学";
    m_model->workflowStore().update([&](WorkflowStoreState& state) {
        state.workflows = {workflow};
        state.selectedWorkflowID = workflow.id;
    });
    m_model->messages().setStatusBannerMessage("请求失败 Authorization: Bearer sk-live-abcdef1234567890");
    showSection(SidebarSection::account);
    m_model->feedback().update([](FeedbackState& state) { state.feedbackSheetPresented = true; });
    settle();
    auto* dialog = m_view->frame().pageSheet(RootSheetKind::feedback);
    ASSERT_NE(dialog, nullptr);
    auto* sheet = dialog->findChild<FeedbackSheet*>();
    ASSERT_NE(sheet, nullptr);

    auto* title = namedChild<QLineEdit>(sheet, "feedbackTitleField");
    auto* message = namedChild<QPlainTextEdit>(sheet, "feedbackMessageEditor");
    auto* submit = namedChild<QAbstractButton>(sheet, "submitFeedbackButton");
    auto* validation = namedChild<WorkspaceLabel>(sheet, "feedbackValidationMessage");
    title->insert(QStringLiteral("   "));
    message->insertPlainText(QStringLiteral("  更新后崩溃\n"));
    settle();
    submit->click();
    settle();
    EXPECT_TRUE(validation->isVisible());
    EXPECT_EQ(validation->text(), QStringLiteral("请填写反馈标题。"));
    EXPECT_TRUE(sent("feedback").empty());
    EXPECT_TRUE(dialog->isVisible());

    typeInto(title, QStringLiteral("检查更新无反应"));
    settle();
    ASSERT_TRUE(sheet->presentation().diagnostics);
    const auto rows = *sheet->presentation().diagnostics;
    std::map<QString, QString> shown;
    for (const auto& row : rows) {
        shown[row.title] = row.value;
    }
    EXPECT_EQ(shown[QStringLiteral("版本")], QStringLiteral("0.1.0 (7)"));
    EXPECT_EQ(shown[QStringLiteral("当前页面")], QStringLiteral("云端服务"));
    EXPECT_EQ(shown[QStringLiteral("当前工作流")], QStringLiteral("神经科学 (wf-a)"));
    ASSERT_EQ(shown.count(QStringLiteral("最近状态")), 1U);
    EXPECT_TRUE(shown[QStringLiteral("最近状态")].startsWith(QStringLiteral("请求失败")));
    EXPECT_FALSE(shown[QStringLiteral("最近状态")].contains(QStringLiteral("sk-live-abcdef")))
        << "the preview shows the banner with its secret removed, as it is sent";
    EXPECT_EQ(shown.count(QStringLiteral("最近错误")), 0U);

    submit->click();
    settle();
    ASSERT_EQ(sent("feedback").size(), 1U);
    const auto body = parseJSON(sent("feedback").front().body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->at("title"), "检查更新无反应");
    EXPECT_EQ(body->at("message"), "更新后崩溃");
    EXPECT_EQ(body->at("diagnostics").at("current_workflow_name"), "神经科学");
    EXPECT_EQ(QString::fromStdString(body->at("diagnostics").at("latest_status_message").get<std::string>()),
              shown[QStringLiteral("最近状态")]);
    EXPECT_FALSE(m_model->feedback().state().feedbackSheetPresented);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_model->messages().currentStatusMessage(), "反馈已提交，谢谢你的帮助。");
    EXPECT_EQ(m_model->feedback().state().feedbackDraft, FeedbackDraft{});
}

TEST_F(AccountRoutingTest, TheFeedbackSheetFitsAShortScreenWithItsButtonsInViewAndEscapeClosesIt) {
    m_model->feedback().update([](FeedbackState& state) {
        state.feedbackSheetPresented = true;
        state.feedbackValidationMessage = "请填写反馈标题。";
    });
    settle();
    auto* dialog = m_view->frame().pageSheet(RootSheetKind::feedback);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // The offscreen screen is 600 px tall, well short of the whole form.
    const QRect available = m_view->window()->screen()->availableGeometry();
    ASSERT_LT(available.height(), 1000);
    EXPECT_LE(dialog->height(), available.height());
    for (const char* name : {"cancelFeedbackButton", "submitFeedbackButton", "feedbackValidationMessage"}) {
        SCOPED_TRACE(name);
        auto* widget = namedChild(dialog, name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(dialog->rect().contains(QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size())));
    }

    auto* title = namedChild<QLineEdit>(dialog, "feedbackTitleField");
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(m_model->feedback().state().feedbackSheetPresented);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AccountRoutingTest, CancellingTheFeedbackSheetKeepsTheFormAndDropsTheRefusal) {
    m_model->feedback().update([](FeedbackState& state) { state.feedbackSheetPresented = true; });
    settle();
    auto* dialog = m_view->frame().pageSheet(RootSheetKind::feedback);
    ASSERT_NE(dialog, nullptr);
    auto* sheet = dialog->findChild<FeedbackSheet*>();
    ASSERT_NE(sheet, nullptr);
    namedChild<QAbstractButton>(sheet, "segment:general_feedback")->click();
    namedChild<QLineEdit>(sheet, "feedbackTitleField")->insert(QStringLiteral("界面建议"));
    namedChild<QPlainTextEdit>(sheet, "feedbackMessageEditor")->insertPlainText(QStringLiteral("\n\n"));
    EXPECT_TRUE(namedChild(sheet, "feedbackMessageEditorPrompt")->isVisible())
        << "blank text keeps the prompt";
    namedChild<QCheckBox>(sheet, "includeDiagnosticsToggle")->click();
    settle();
    EXPECT_FALSE(namedChild(sheet, "diagnosticsPreview")->isVisible());
    namedChild<QAbstractButton>(sheet, "submitFeedbackButton")->click();
    settle();
    EXPECT_EQ(namedChild<WorkspaceLabel>(sheet, "feedbackValidationMessage")->text(),
              QStringLiteral("请填写问题描述。"));

    namedChild<QAbstractButton>(sheet, "dataFolderButton")->click();
    ASSERT_EQ(m_desktop->openedURLs.size(), 1U);
    EXPECT_EQ(m_desktop->openedURLs.front(), QUrl::fromLocalFile(QString::fromStdString(
                                                 m_model->services().paths.appSupportDirectory.string())));

    namedChild<QAbstractButton>(sheet, "cancelFeedbackButton")->click();
    settle();
    EXPECT_FALSE(dialog->isVisible());
    const auto& state = m_model->feedback().state();
    EXPECT_FALSE(state.feedbackSheetPresented);
    EXPECT_EQ(state.feedbackValidationMessage, std::nullopt);
    EXPECT_EQ(state.feedbackDraft.category, FeedbackCategory::generalFeedback);
    EXPECT_EQ(state.feedbackDraft.title, "界面建议");
    EXPECT_EQ(state.feedbackDraft.message, "\n\n");
    EXPECT_FALSE(state.feedbackDraft.includeDiagnostics);

    // Opened again: the same form, no red line.
    m_model->feedback().update([](FeedbackState& fields) { fields.feedbackSheetPresented = true; });
    settle();
    dialog = m_view->frame().pageSheet(RootSheetKind::feedback);
    ASSERT_NE(dialog, nullptr);
    sheet = dialog->findChild<FeedbackSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(namedChild<QLineEdit>(sheet, "feedbackTitleField")->text(), QStringLiteral("界面建议"));
    EXPECT_FALSE(namedChild<QCheckBox>(sheet, "includeDiagnosticsToggle")->isChecked());
    EXPECT_FALSE(namedChild(sheet, "feedbackValidationMessage")->isVisible());
    EXPECT_TRUE(namedChild<QAbstractButton>(sheet, "segment:general_feedback")->isChecked());
}

} // namespace
} // namespace vellicor::test
