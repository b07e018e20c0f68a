/*
 * Carries the page's requests over to the account actions of the state. Each call first checks
 * that the state still exists, then starts a task and lets go of it, so the caller never waits.
 * Signing in and changing the password wrap their task so that a callback runs after it; results
 * otherwise travel back through the account fields that `snapshot` reads.
 */
#include "Views/Account/AppModelAccountOperations.h"

#include "State/AppModel.h"

#include <utility>

namespace vellicor {

namespace {

// Awaits one account action, then tells the page. A free coroutine, so
// nothing it needs lives in a closure.
QCoro::Task<> accountActionThen(QCoro::Task<> action, std::function<void()> finished) {
    // Both parameters live in the coroutine's frame, so the action and the callback last until the
    // wait is over, even though the caller has long returned.
    co_await std::move(action);
    // An empty callback is allowed and simply means nobody is told.
    if (finished) {
        finished();
    }
}

} // namespace

AppModelAccountOperations::AppModelAccountOperations(AppModel& model)
    : m_model(&model) {}

// Copies the fields out, so the result does not change when the state does; call it again for
// newer values.
AccountPageSnapshot AppModelAccountOperations::snapshot(AppModel& model) {
    const auto& account = model.account().state();
    AccountPageSnapshot snapshot;
    snapshot.account = account.accountSnapshot;
    snapshot.accountMessage = account.accountMessage;
    snapshot.accountError = account.accountError;
    snapshot.isAccountBusy = account.isAccountBusy;
    return snapshot;
}

void AppModelAccountOperations::appear() {
    if (!m_model) {
        return;
    }
    auto& actions = m_model->accountActions();
    // The choice is made by the presenter from a fresh snapshot, which keeps the rule itself out
    // of this class.
    if (AccountPresenter::appearAction(snapshot(*m_model)) == AccountAppearAction::restore) {
        auto task = actions.restoreAccount();
        static_cast<void>(task);
    } else {
        auto task = actions.refreshAccount();
        static_cast<void>(task);
    }
}

void AppModelAccountOperations::signIn(std::string email, std::string password, std::string confirmation,
                                       bool registering, std::function<void()> finished) {
    if (!m_model) {
        return;
    }
    // The action is called while the arguments are evaluated, so it has already begun when the
    // wrapper starts to wait for it.
    auto task =
        accountActionThen(m_model->accountActions().accountSignIn(std::move(email), std::move(password),
                                                                  std::move(confirmation), registering),
                          std::move(finished));
    // Dropping a QCoro task does not cancel it: the coroutine runs on and frees itself at its end.
    // The cast marks the result as deliberately unused.
    static_cast<void>(task);
}

void AppModelAccountOperations::requestPasswordReset(std::string email) {
    if (!m_model) {
        return;
    }
    auto task = m_model->accountActions().forgotAccountPassword(std::move(email));
    static_cast<void>(task);
}

void AppModelAccountOperations::changePassword(std::string current, std::string password,
                                               std::string confirmation, std::function<void()> finished) {
    if (!m_model) {
        return;
    }
    auto task = accountActionThen(m_model->accountActions().changeAccountPassword(
                                      std::move(current), std::move(password), std::move(confirmation)),
                                  std::move(finished));
    static_cast<void>(task);
}

void AppModelAccountOperations::signOut() {
    if (!m_model) {
        return;
    }
    auto task = m_model->accountActions().signOutAccount();
    static_cast<void>(task);
}

void AppModelAccountOperations::backToMain() {
    if (m_model) {
        // Navigation is plain state, so this takes effect at once and needs no task.
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
    }
}

} // namespace vellicor
