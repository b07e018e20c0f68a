#pragma once

#include "Cloud/AccountSnapshot.h"
#include "State/Attempt.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include <qcoro/qcorotask.h>

namespace vellicor {

class AccountConcern;
class AccountService;
class CloudPoolConcern;
class StateContext;
class TopicTrackingStore;
struct BackgroundWork;
struct LaunchHooks;
struct RunFollowUpHooks;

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
    // The account's fields, the pool read with it, and the tracking work an
    // account starts and a sign-out ends.
    struct Parts {
        StateContext& context;
        AccountConcern& account;
        CloudPoolConcern& pool;
        TopicTrackingStore& trackingStore;
        BackgroundWork& work;
        const LaunchHooks& launch;
        const RunFollowUpHooks& followUps;
    };

    explicit AccountActions(Parts parts)
        : m_parts(parts) {}
    AccountActions(const AccountActions&) = delete;
    AccountActions& operator=(const AccountActions&) = delete;

    QCoro::Task<> restoreAccount();
    QCoro::Task<> refreshAccount();
    QCoro::Task<> accountSignIn(std::string email, std::string password, std::string confirmation,
                                bool registering);
    QCoro::Task<> forgotAccountPassword(std::string email);
    QCoro::Task<> changeAccountPassword(std::string current, std::string password, std::string confirmation);
    QCoro::Task<> signOutAccount();
    // What the account page does each time it is shown: restores the stored
    // sign-in while no account is held, else reads the account again.
    QCoro::Task<> restoreOrRefreshAccount();

private:
    // The busy flag of the four account actions: absent, and nothing
    // changed, while another action or a sign-out runs; else raised with the
    // last outcome cleared.
    std::optional<RaisedFlag> beginAccountOperation();
    // Shows the failure; a refusal with 401 or 403 also ends the session shown.
    void failAccountOperation(const std::string& failure, int refusalStatus);
    // Takes the record, starts the tracking loop and queues one tracking refresh.
    void acceptAccountSnapshot(AccountSnapshot snapshot);
    // Drops the account record and the pool read with it.
    void dropSession();

    Parts m_parts;
    // Raised by each sign-out; a read compares it before storing its result.
    std::uint64_t m_signOutGeneration = 0;
};

} // namespace vellicor
