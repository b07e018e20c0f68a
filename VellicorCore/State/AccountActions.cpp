/*
 * Runs the account actions as coroutines on the main thread. An action raises the busy flag, hands
 * a blocking service call to the pool through the context, and after the await writes the outcome
 * to the account concern. Work on the pool touches only what its callable captured; a refusal's
 * status comes back through a shared integer. An accepted record also starts topic tracking.
 * Restoring is the exception: it raises no flag, so a sign-out may overtake it, and a generation
 * counter tells it whether its result still counts.
 */
#include "State/AccountActions.h"

#include "Cloud/AccountRequestError.h"
#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingStore.h"
#include "Pipeline/CoreServices.h"
#include "State/AccountConcern.h"
#include "State/BackgroundWork.h"
#include "State/CloudPoolConcern.h"
#include "State/ContentBootstrap.h"
#include "State/RunFollowUpHooks.h"
#include "State/StateContext.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace vellicor {

namespace {

// `call` for the pool, noting the status of an account service refusal in
// `status` before it passes on: a captured attempt keeps only its text, and
// a 401 or 403 also ends the session shown.
template <class Call>
auto notingAccountRefusal(std::shared_ptr<int> status, Call call) {
    // The integer is shared between this callable, which is moved away, and the action that reads
    // it after its await. It stays 0 unless the service refused, so 0 means success or some other
    // kind of failure. The same wrapper serves calls that return nothing.
    return [status = std::move(status), call = std::move(call)](std::stop_token stop) mutable {
        try {
            return call(std::move(stop));
        } catch (const AccountRequestError& refusal) {
            *status = refusal.status();
            // Passes the original exception on, so the attempt still captures its text.
            throw;
        }
    };
}

} // namespace

std::optional<RaisedFlag> AccountActions::beginAccountOperation() {
    auto busy = m_parts.context.raise(m_parts.account, &AccountState::isAccountBusy);
    // The last outcome is cleared only once the flag is won; a call turned away leaves the texts
    // on show as they are. Callers keep the returned flag in a local across their await.
    if (busy) {
        m_parts.account.update([](AccountState& fields) {
            fields.accountError = std::nullopt;
            fields.accountMessage = std::nullopt;
        });
    }
    return busy;
}

void AccountActions::failAccountOperation(const std::string& failure, int refusalStatus) {
    m_parts.account.update([&](AccountState& fields) { fields.accountError = failure; });
    // A 401 clears the record and the pool but leaves the error just written; a status of 0 or 500
    // keeps the session on show.
    if (refusalStatus == 401 || refusalStatus == 403) {
        dropSession();
    }
}

// Changes only what is shown: it neither calls the service nor touches the message and error
// fields, so callers may set those before or after it.
void AccountActions::dropSession() {
    m_parts.account.update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });
    m_parts.pool.update([](CloudPoolState& fields) { fields.cloudPoolSnapshot = std::nullopt; });
}

void AccountActions::acceptAccountSnapshot(AccountSnapshot snapshot) {
    m_parts.account.update([&](AccountState& fields) { fields.accountSnapshot = std::move(snapshot); });
    // The hook is empty until the owner of the state binds it, and an unset one is skipped.
    if (const auto& start = m_parts.launch.startTopicTrackingSync) {
        start();
    }
    // The refresh runs on a later turn; the accepting action goes on at once.
    // It is dropped with the state when the state is released first.
    QTimer::singleShot(
        0, &m_parts.account,
        [account = QPointer<AccountConcern>(&m_parts.account), &followUps = m_parts.followUps] {
            // `followUps` is held by reference and belongs to the same AppModel as the account
            // concern, so it is read only after the concern is found alive.
            if (!account) {
                return;
            }
            // Looked up when the timer fires rather than when it was queued, so a hook bound in
            // between is still used.
            if (const auto& refresh = followUps.refreshTopicTracking) {
                // A QCoro task starts at once and runs on without its handle; the cast marks the
                // result as dropped on purpose.
                auto task = refresh();
                static_cast<void>(task);
            }
        });
}

QCoro::Task<> AccountActions::restoreOrRefreshAccount() {
    if (m_parts.account.state().accountSnapshot) {
        co_await refreshAccount();
    } else {
        co_await restoreAccount();
    }
}

QCoro::Task<> AccountActions::restoreAccount() {
    // Copied before the first suspension. If it is 4 here and a sign-out completes during the
    // await, the member is 6 afterwards and the result is dropped, whether it was a record or a
    // failure.
    const auto generation = m_signOutGeneration;
    // Captures the service rather than `this`, so the worker never reaches into main-thread state.
    auto read = [service = m_parts.context.services().accountService](std::stop_token stop) {
        return service->restore(stop);
    };
    auto restored = co_await m_parts.context.attempt(std::move(read));
    if (generation != m_signOutGeneration) {
        // Signed out meanwhile: what the old session said no longer applies.
        co_return;
    }
    // There are three outcomes: a failure is shown, a record is stored, and a success without a
    // record changes nothing, as no sign-in was stored. The record is written directly, so this
    // method calls neither tracking hook.
    if (!restored) {
        m_parts.account.update([&](AccountState& fields) { fields.accountError = restored.failure; });
    } else if (*restored.value) {
        m_parts.account.update(
            [&](AccountState& fields) { fields.accountSnapshot = std::move(*restored.value); });
    }
}

QCoro::Task<> AccountActions::refreshAccount() {
    // Sign-out raises the same flag, so the two cannot overlap and no generation check is needed
    // after the await.
    const auto busy = beginAccountOperation();
    if (!busy) {
        co_return;
    }
    auto refusal = std::make_shared<int>(0);
    auto read = notingAccountRefusal(refusal, [service = m_parts.context.services().accountService](
                                                  std::stop_token stop) { return service->snapshot(stop); });
    auto snapshot = co_await m_parts.context.attempt(std::move(read));
    if (!snapshot) {
        failAccountOperation(snapshot.failure, *refusal);
        co_return;
    }
    acceptAccountSnapshot(std::move(*snapshot.value));
}

// The texts are taken by value because the coroutine outlives the caller's expression; they are
// then moved into the callable. `registering` is copied, so it can still choose the message at the
// end.
QCoro::Task<> AccountActions::accountSignIn(std::string email, std::string password, std::string confirmation,
                                            bool registering) {
    const auto busy = beginAccountOperation();
    if (!busy) {
        co_return;
    }
    auto refusal = std::make_shared<int>(0);
    auto authenticate = notingAccountRefusal(
        refusal, [service = m_parts.context.services().accountService, email = std::move(email),
                  password = std::move(password), confirmation = std::move(confirmation),
                  registering](std::stop_token stop) {
            return service->authenticate(email, password, confirmation, registering, stop);
        });
    auto snapshot = co_await m_parts.context.attempt(std::move(authenticate));
    if (!snapshot) {
        failAccountOperation(snapshot.failure, *refusal);
        co_return;
    }
    acceptAccountSnapshot(std::move(*snapshot.value));
    // Accepting the record does not write the message, so it is set separately once the sign-in
    // has succeeded.
    m_parts.account.update(
        [&](AccountState& fields) { fields.accountMessage = registering ? "账户已创建。" : "已登录。"; });
}

QCoro::Task<> AccountActions::forgotAccountPassword(std::string email) {
    const auto busy = beginAccountOperation();
    if (!busy) {
        co_return;
    }
    auto refusal = std::make_shared<int>(0);
    auto send = notingAccountRefusal(refusal, [service = m_parts.context.services().accountService,
                                               email = std::move(email)](std::stop_token stop) {
        return service->forgotPassword(email, stop);
    });
    auto message = co_await m_parts.context.attempt(std::move(send));
    if (!message) {
        failAccountOperation(message.failure, *refusal);
        co_return;
    }
    // The text shown is the service's own answer; the account record stays as it was.
    m_parts.account.update([&](AccountState& fields) { fields.accountMessage = std::move(*message.value); });
}

QCoro::Task<> AccountActions::changeAccountPassword(std::string current, std::string password,
                                                    std::string confirmation) {
    const auto busy = beginAccountOperation();
    if (!busy) {
        co_return;
    }
    auto refusal = std::make_shared<int>(0);
    auto change =
        notingAccountRefusal(refusal, [service = m_parts.context.services().accountService,
                                       current = std::move(current), password = std::move(password),
                                       confirmation = std::move(confirmation)](std::stop_token stop) {
            service->changePassword(current, password, confirmation, stop);
        });
    // The call returns nothing, so the attempt is tested for success only and has no value to
    // take.
    const auto changed = co_await m_parts.context.attempt(std::move(change));
    if (!changed) {
        failAccountOperation(changed.failure, *refusal);
        co_return;
    }
    // The service has ended its local session: the user signs in again.
    dropSession();
    m_parts.account.update([](AccountState& fields) { fields.accountMessage = "密码已修改，请重新登录。"; });
}

QCoro::Task<> AccountActions::signOutAccount() {
    // Tested before the flag is raised, so a refused sign-out changes nothing. A pool load still
    // running could otherwise store its result after the pool has been cleared below.
    if (m_parts.pool.state().isLoadingCloudPool) {
        co_return;
    }
    // Raises the flag directly instead of through `beginAccountOperation`, so the previous message
    // and error stay visible until the final update replaces both.
    const auto busy = m_parts.context.raise(m_parts.account, &AccountState::isAccountBusy);
    if (!busy) {
        co_return;
    }
    // A restore still reading the old session must not bring it back.
    ++m_signOutGeneration;
    auto logout = [service = m_parts.context.services().accountService](std::stop_token stop) {
        service->logout(stop);
    };
    // No outcome is read from this call, so the local clean-up does not depend on what the service
    // answered.
    co_await m_parts.context.run(std::move(logout));

    // The polling loop goes on; only the sync under way belonged to the account.
    if (auto& sync = m_parts.work.topicTrackingSync) {
        sync->cancel();
    }
    m_parts.trackingStore.clearForSignOut();
    // Counts a second time for restores begun while the logout was awaited. Going from 0, the
    // first step gives 1; a restore started then remembers 1, finds 2 when it ends, and drops its
    // result.
    ++m_signOutGeneration;
    dropSession();
    m_parts.account.update([](AccountState& fields) {
        fields.accountMessage = "已退出登录，本机论文和报告保留。";
        fields.accountError = std::nullopt;
    });
}

} // namespace vellicor
