#pragma once

#include "State/AccountState.h"

#include <cstddef>
#include <optional>
#include <string>

#include <QString>

namespace vellicor {

// What is being typed on the page, exactly as typed (UTF-8). `password` and
// `confirmation` serve the sign-in form and, once signed in, the new
// password of the change form.
struct AccountForm {
    bool registering = false;
    std::string email;
    std::string password;
    std::string confirmation;
    std::string currentPassword;

    bool operator==(const AccountForm&) const = default;
};

// What the page shows.
struct AccountPresentation {
    bool signedIn = false;
    bool busy = false;
    // The signed-in account's address; empty while signed out.
    QString accountEmail;
    // The sign-in form: its mode, texts and buttons; disabled while busy.
    bool registering = false;
    QString passwordPlaceholder;
    bool showsConfirmation = false;
    QString submitTitle;
    bool submitEnabled = false;
    bool resetEnabled = false;
    bool signInFormEnabled = true;
    // The change-password group and the sign-out button.
    bool changeEnabled = false;
    bool changeGroupEnabled = true;
    bool signOutEnabled = true;
    // The green and the red line under the form; absent when none.
    std::optional<QString> message;
    std::optional<QString> error;

    bool operator==(const AccountPresentation&) const = default;
};

// The account page's rules. Pure functions.
class AccountPresenter {
public:
    AccountPresenter() = delete;

    // Passwords are counted in user-perceived characters.
    static constexpr std::size_t minimumPasswordLength = 8;

    static bool isLongEnough(const std::string& password);
    // An e-mail (white space counts), a long enough password and, when
    // registering, a confirmation equal to it byte for byte.
    static bool canSubmitSignIn(const AccountForm& form);
    // Any e-mail at all.
    static bool canRequestReset(const AccountForm& form);
    // A long enough new password, the same confirmation and a current password.
    static bool canChangePassword(const AccountForm& form);

    static AccountPresentation present(const AccountState& account, const AccountForm& form);
};

} // namespace vellicor
