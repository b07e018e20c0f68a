#include "Views/Account/AccountPresenter.h"

#include "Platform/UnicodeText.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"

namespace vellicor {

bool AccountPresenter::isLongEnough(const std::string& password) {
    return graphemeCount(password) >= minimumPasswordLength;
}

bool AccountPresenter::canSubmitSignIn(const AccountForm& form) {
    if (form.email.empty() || !isLongEnough(form.password)) {
        return false;
    }
    return !form.registering || form.confirmation == form.password;
}

bool AccountPresenter::canRequestReset(const AccountForm& form) {
    return !form.email.empty();
}

bool AccountPresenter::canChangePassword(const AccountForm& form) {
    return isLongEnough(form.password) && form.confirmation == form.password && !form.currentPassword.empty();
}

AccountPresentation AccountPresenter::present(const AccountPageSnapshot& snapshot, const AccountForm& form) {
    AccountPresentation view;
    view.signedIn = snapshot.account.has_value();
    view.busy = snapshot.isAccountBusy;
    if (snapshot.account) {
        view.accountEmail = viewText(snapshot.account->email);
    }
    view.registering = form.registering;
    view.passwordPlaceholder = QStringLiteral("密码（至少 8 位）");
    view.showsConfirmation = form.registering;
    view.submitTitle = form.registering ? QStringLiteral("注册账户") : QStringLiteral("登录");
    view.submitEnabled = canSubmitSignIn(form);
    view.resetEnabled = canRequestReset(form);
    view.signInFormEnabled = !snapshot.isAccountBusy;
    view.changeEnabled = canChangePassword(form);
    view.changeGroupEnabled = !snapshot.isAccountBusy;
    view.signOutEnabled = !snapshot.isAccountBusy;
    if (snapshot.accountMessage) {
        view.message = viewText(*snapshot.accountMessage);
    }
    if (snapshot.accountError) {
        view.error = UserFacingMessage::error(viewText(*snapshot.accountError));
    }
    return view;
}

} // namespace vellicor
