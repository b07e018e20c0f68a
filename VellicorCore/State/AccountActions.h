#pragma once

#include "Cloud/AccountSnapshot.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class AccountService;
class AppModel;

// The user's actions on the companion cloud service account: restoring the
// stored sign-in, signing in or registering, the password-reset mail, the
// password change, re-reading the account and signing out. Outcomes are the
// account concern's fields; nothing is thrown to the views. isAccountBusy
// guards the wrapped actions and sign-out: a call while it is set returns
// without effect. A read that was started before a sign-out and ends after
// it is dropped, so a finished sign-out is never undone. Owned by AppModel;
// main thread only.
class AccountActions {
public:
    explicit AccountActions(AppModel& model)
        : m_model(model) {}
    AccountActions(const AccountActions&) = delete;
    AccountActions& operator=(const AccountActions&) = delete;

    QCoro::Task<> restoreAccount();
    QCoro::Task<> refreshAccount();
    QCoro::Task<> accountSignIn(std::string email, std::string password, std::string confirmation,
                                bool registering);
    QCoro::Task<> forgotAccountPassword(std::string email);
    QCoro::Task<> changeAccountPassword(std::string current, std::string password, std::string confirmation);
    QCoro::Task<> signOutAccount();

private:
    // The busy wrapper of the four account actions: begin returns false, and
    // changes nothing, while another action or a sign-out runs; fail shows the
    // failure (a 401 or 403 also ends the session shown) and ends the action.
    bool beginAccountOperation();
    void endAccountOperation();
    void failAccountOperation(const std::exception& failure);
    // Takes the record, starts the tracking loop and queues one tracking refresh.
    void acceptAccountSnapshot(AccountSnapshot snapshot);
    // Drops the account record and the pool read with it.
    void dropSession();

    AppModel& m_model;
    // Raised by each sign-out; a read compares it before storing its result.
    std::uint64_t m_signOutGeneration = 0;
};

} // namespace vellicor
