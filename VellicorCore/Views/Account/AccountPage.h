#pragma once

#include "Views/Account/AccountPresenter.h"

#include <functional>

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace vellicor {

class AccountActions;
class NavigationConcern;
class DetailPair;
class WorkspaceButton;
class WorkspaceDisclosure;
class WorkspaceGroupBox;
class WorkspaceLabel;
class WorkspaceSegmentedControl;
class WorkspaceSpinner;

// The companion cloud service's page: signed out, one form to sign in or
// register and to ask for a password-reset mail; signed in, the cloud quota
// card, the account with its sign-out and a collapsible password change.
// The outcome of the last account action is one green or one red line under
// the form. The page holds only what is being typed (never logged, passwords
// echoed as dots) and hands it to the state's account actions as typed;
// Return in a field sends nothing. `apply` shows a view presented from the
// account state and `form()`; each change of the form is announced by
// `formChanged` for the owner to present again. Each time it is shown it
// restores or re-reads the account. GUI thread only.
class AccountPage final : public QWidget {
    Q_OBJECT
public:
    // Makes the cloud quota card for the signed-in state; null for none.
    using QuotaCardFactory = std::function<QWidget*()>;

    // What the page changes; each outlives the page.
    struct Actions {
        // Restoring or re-reading the account when shown, signing in or
        // registering, the reset mail, the password change and signing out.
        AccountActions& account;
        // "返回主界面" brings the dashboard back.
        NavigationConcern& navigation;
    };

    AccountPage(Actions actions, QuotaCardFactory quotaCard, QWidget* parent = nullptr);

    void apply(const AccountPresentation& view);
    const AccountPresentation& presentation() const { return m_view; }
    const AccountForm& form() const { return m_form; }
    // Where the cloud quota card sits, at the top of the signed-in state.
    QWidget* quotaContainer() const { return m_quotaContainer; }

signals:
    // What is typed or chosen changed (or the passwords were emptied).
    void formChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTopBar();
    WorkspaceGroupBox* buildSignIn();
    QWidget* buildSignedIn();
    void render();
    void submitSignIn();
    void submitChange();
    void clearPasswords(bool includingCurrent);

    Actions m_actions;
    QuotaCardFactory m_quotaCard;
    AccountForm m_form;
    AccountPresentation m_view;

    WorkspaceSpinner* m_spinner = nullptr;
    WorkspaceGroupBox* m_signIn = nullptr;
    WorkspaceSegmentedControl* m_mode = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    WorkspaceButton* m_submit = nullptr;
    WorkspaceButton* m_reset = nullptr;
    QWidget* m_signedIn = nullptr;
    QWidget* m_quotaContainer = nullptr;
    QVBoxLayout* m_quotaLayout = nullptr;
    bool m_quotaBuilt = false;
    DetailPair* m_accountEmail = nullptr;
    WorkspaceButton* m_signOut = nullptr;
    WorkspaceDisclosure* m_change = nullptr;
    QLineEdit* m_currentPassword = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_newConfirmation = nullptr;
    WorkspaceButton* m_changeButton = nullptr;
    WorkspaceLabel* m_message = nullptr;
    WorkspaceLabel* m_error = nullptr;
};

} // namespace vellicor
