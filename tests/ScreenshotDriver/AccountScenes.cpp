// The cloud account page (signed out, registering with an error, signed in)
// and the feedback sheet (with its diagnostics preview, and refused).
#include "ScreenshotScene.h"

#include "State/AppModel.h"
#include "Views/Account/AccountPage.h"
#include "Views/Feedback/FeedbackSheet.h"
#include "Views/Feedback/FeedbackSheetPresenter.h"

#include <memory>

#include <QAbstractButton>
#include <QLineEdit>

namespace vellicor::screenshots {
namespace {

// Looks the field up by object name at any depth, so the page must already hold a line edit of
// that name. In Qt insert() counts as an edit and emits textEdited, which setText() does not; it
// also adds to text already there instead of replacing it.
void typeInto(QWidget* page, const char* name, const QString& text) {
    auto* field = page->findChild<QLineEdit*>(QString::fromLatin1(name));
    field->insert(text);
}

enum class AccountScene { signedOut, registering, signedIn };

// Puts one account state on a new page, then works the page's own controls as a user would. The
// state is filled in before the first present(), because the clicks and typing that follow are
// presented against it.
QWidget* accountScene(AccountScene scene) {
    auto& model = stillSceneModel();
    auto* page = new AccountPage({model.accountActions(), model.navigation()}, [] { return nullptr; });
    // The account shown; what is typed is presented again as the factory does.
    auto account = std::make_shared<AccountState>();
    // The shared pointer is captured by value, so the copy held by the connection below keeps the
    // state alive after this function returns. Reading page->form() on each call carries the text
    // typed so far into the next presentation.
    const auto present = [page, account] { page->apply(AccountPresenter::present(*account, page->form())); };
    QObject::connect(page, &AccountPage::formChanged, page, present);
    switch (scene) {
    case AccountScene::signedOut:
        account->accountMessage = "密码已修改，请重新登录。";
        present();
        typeInto(page, "accountEmailField", QStringLiteral("reader@example.org"));
        break;
    case AccountScene::registering:
        account->accountError = "该邮箱已注册，请直接登录。";
        present();
        // The register segment is chosen before the typing, so the text goes into the form in its
        // registering mode.
        page->findChild<QAbstractButton*>(QStringLiteral("segment:register"))->click();
        typeInto(page, "accountEmailField", QStringLiteral("reader@example.org"));
        // The same eight characters go into both fields, so password and confirmation match.
        typeInto(page, "accountPasswordField", QStringLiteral("密码密码密码密码"));
        typeInto(page, "accountConfirmationField", QStringLiteral("密码密码密码密码"));
        break;
    case AccountScene::signedIn:
        account->accountSnapshot = AccountSnapshot{"acct-1", "reader@example.org", "active"};
        // Busy is set together with the snapshot, so the picture shows a signed-in account while
        // an operation is under way.
        account->isAccountBusy = true;
        present();
        page->findChild<QAbstractButton*>(QStringLiteral("disclosureHeader"))->click();
        break;
    }
    return page;
}

// Presents the sheet once from local values; no connection is made here, so a later change to the
// sheet does not bring this state back.
QWidget* feedbackScene(bool refused) {
    auto& model = stillSceneModel();
    auto* sheet = new FeedbackSheet({model.feedback(), model.navigation(), model.folderActions()});
    FeedbackState feedback;
    FeedbackSubmissionPayload payload;
    FeedbackDiagnosticPayload diagnostics;
    diagnostics.appVersion = "0.1.0";
    diagnostics.buildVersion = "7";
    diagnostics.macOSVersion = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64";
    diagnostics.currentSection = "云端服务";
    if (refused) {
        // Three spaces: the title is not empty as a string but holds nothing readable, which goes
        // with the message on the next line.
        feedback.feedbackDraft.title = "   ";
        feedback.feedbackValidationMessage = "请填写反馈标题。";
        feedback.isSubmittingFeedback = true;
        feedback.feedbackDraft.includeDiagnostics = false;
    } else {
        feedback.feedbackDraft.category = FeedbackCategory::featureRequest;
        feedback.feedbackDraft.title = "希望支持按期刊分组的日报";
        feedback.feedbackDraft.message = "现在所有期刊的论文混在一起，阅读时不容易分辨来源。";
        diagnostics.currentWorkflowID = "wf-1";
        diagnostics.currentWorkflowName = "肿瘤免疫";
        diagnostics.latestStatusMessage = "已抓取 12 篇新论文。";
        diagnostics.latestErrorMessage = "Notion 请求失败：Authorization: Bearer [已隐去]";
        // Only this branch hands the diagnostics over. In the refused scene the payload keeps its
        // default, in line with includeDiagnostics being false.
        payload.diagnostics = diagnostics;
    }
    sheet->apply(FeedbackSheetPresenter::present(feedback, payload));
    return sheet;
}

} // namespace

std::vector<ScreenshotScene> accountScenes() {
    return {
        {QStringLiteral("account-signed-out"), QSize(1000, 720),
         [] { return accountScene(AccountScene::signedOut); }},
        {QStringLiteral("account-registering"), QSize(1000, 720),
         [] { return accountScene(AccountScene::registering); }},
        {QStringLiteral("account-signed-in"), QSize(1000, 720),
         [] { return accountScene(AccountScene::signedIn); }},
        {QStringLiteral("feedback-sheet"), QSize(), [] { return sheetScene(feedbackScene(false)); }},
        {QStringLiteral("feedback-sheet-refused"), QSize(), [] { return sheetScene(feedbackScene(true)); }},
    };
}

} // namespace vellicor::screenshots
