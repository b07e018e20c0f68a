/*
 * Derives everything the account page shows from two inputs, the account state and the typed form.
 * `present` calls the same `can…` rules that the page checks again before it sends anything, so a
 * button and its action follow one definition.
 */
#include "Views/Account/AccountPresenter.h"

#include "Platform/UnicodeText.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"

namespace vellicor {

// Counting bytes would be wrong for UTF-8: three Chinese characters take 9 bytes but count as 3
// and are refused, while eight of them pass.
bool AccountPresenter::isLongEnough(const std::string& password) {
    return graphemeCount(password) >= minimumPasswordLength;
}

bool AccountPresenter::canSubmitSignIn(const AccountForm& form) {
    if (form.email.empty() || !isLongEnough(form.password)) {
        return false;
    }
    // When signing in, the confirmation is ignored, so text left there from the register mode does
    // not block the button.
    return !form.registering || form.confirmation == form.password;
}

bool AccountPresenter::canRequestReset(const AccountForm& form) {
    return !form.email.empty();
}

bool AccountPresenter::canChangePassword(const AccountForm& form) {
    return isLongEnough(form.password) && form.confirmation == form.password && !form.currentPassword.empty();
}

AccountPresentation AccountPresenter::present(const AccountState& account, const AccountForm& form) {
    AccountPresentation view;
    view.signedIn = account.accountSnapshot.has_value();
    view.busy = account.isAccountBusy;
    if (account.accountSnapshot) {
        view.accountEmail = viewText(account.accountSnapshot->email);
    }
    view.registering = form.registering;
    view.passwordPlaceholder = QStringLiteral("密码（至少 8 位）");
    view.showsConfirmation = form.registering;
    view.submitTitle = form.registering ? QStringLiteral("注册账户") : QStringLiteral("登录");
    // The button flags describe the form alone. While busy, `submitEnabled` can be true with
    // `signInFormEnabled` false, and disabling the form is what stops the click.
    view.submitEnabled = canSubmitSignIn(form);
    view.resetEnabled = canRequestReset(form);
    view.signInFormEnabled = !account.isAccountBusy;
    view.changeEnabled = canChangePassword(form);
    view.changeGroupEnabled = !account.isAccountBusy;
    view.signOutEnabled = !account.isAccountBusy;
    if (account.accountMessage) {
        view.message = viewText(*account.accountMessage);
    }
    if (account.accountError) {
        // The error goes through `UserFacingMessage`, whereas the message above is shown as the
        // state gives it.
        view.error = UserFacingMessage::error(viewText(*account.accountError));
    }
    return view;
}

} // namespace vellicor
