#include "State/AccountActions.h"

#include "Cloud/AccountRequestError.h"
#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingStore.h"
#include "Pipeline/CoreServices.h"
#include "State/AccountConcern.h"
#include "State/AppModel.h"
#include "State/BackgroundWork.h"
#include "State/CloudPoolConcern.h"
#include "State/StateContext.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace vellicor {

bool AccountActions::beginAccountOperation() {
    if (m_model.account().state().isAccountBusy) {
        return false;
    }
    m_model.account().update([](AccountState& fields) {
        fields.isAccountBusy = true;
        fields.accountError = std::nullopt;
        fields.accountMessage = std::nullopt;
    });
    return true;
}

void AccountActions::endAccountOperation() {
    m_model.account().update([](AccountState& fields) { fields.isAccountBusy = false; });
}

void AccountActions::failAccountOperation(const std::exception& failure) {
    m_model.account().update(
        [&](AccountState& fields) { fields.accountError = std::string(failure.what()); });
    if (const auto* refusal = dynamic_cast<const AccountRequestError*>(&failure);
        refusal && (refusal->status() == 401 || refusal->status() == 403)) {
        dropSession();
    }
    endAccountOperation();
}

void AccountActions::dropSession() {
    m_model.account().update([](AccountState& fields) { fields.accountSnapshot = std::nullopt; });
    m_model.cloudPool().update([](CloudPoolState& fields) { fields.cloudPoolSnapshot = std::nullopt; });
}

void AccountActions::acceptAccountSnapshot(AccountSnapshot snapshot) {
    m_model.account().update([&](AccountState& fields) { fields.accountSnapshot = std::move(snapshot); });
    if (const auto& start = m_model.launchHooks().startTopicTrackingSync) {
        start();
    }
    // The refresh runs on a later turn; the accepting action goes on at once.
    // It is dropped with the state when the state is released first.
    QTimer::singleShot(0, &m_model, [model = QPointer<AppModel>(&m_model)] {
        if (!model) {
            return;
        }
        if (const auto& refresh = model->runFollowUps().refreshTopicTracking) {
            auto task = refresh();
            static_cast<void>(task);
        }
    });
}

QCoro::Task<> AccountActions::restoreAccount() {
    const auto generation = m_signOutGeneration;
    auto read = [service = m_model.services().accountService](std::stop_token stop) {
        return service->restore(stop);
    };
    std::optional<AccountSnapshot> restored;
    std::optional<std::string> failure;
    try {
        restored = co_await m_model.context().run(std::move(read));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (generation != m_signOutGeneration) {
        // Signed out meanwhile: what the old session said no longer applies.
        co_return;
    }
    if (failure) {
        m_model.account().update([&](AccountState& fields) { fields.accountError = failure; });
    } else if (restored) {
        m_model.account().update([&](AccountState& fields) { fields.accountSnapshot = std::move(restored); });
    }
}

QCoro::Task<> AccountActions::refreshAccount() {
    if (!beginAccountOperation()) {
        co_return;
    }
    auto read = [service = m_model.services().accountService](std::stop_token stop) {
        return service->snapshot(stop);
    };
    try {
        auto snapshot = co_await m_model.context().run(std::move(read));
        acceptAccountSnapshot(std::move(snapshot));
    } catch (const std::exception& error) {
        failAccountOperation(error);
        co_return;
    }
    endAccountOperation();
}

QCoro::Task<> AccountActions::accountSignIn(std::string email, std::string password, std::string confirmation,
                                            bool registering) {
    if (!beginAccountOperation()) {
        co_return;
    }
    auto authenticate = [service = m_model.services().accountService, email = std::move(email),
                         password = std::move(password), confirmation = std::move(confirmation),
                         registering](std::stop_token stop) {
        return service->authenticate(email, password, confirmation, registering, stop);
    };
    try {
        auto snapshot = co_await m_model.context().run(std::move(authenticate));
        acceptAccountSnapshot(std::move(snapshot));
    } catch (const std::exception& error) {
        failAccountOperation(error);
        co_return;
    }
    m_model.account().update([&](AccountState& fields) {
        fields.accountMessage = registering ? "账户已创建。" : "已登录。";
        fields.isAccountBusy = false;
    });
}

QCoro::Task<> AccountActions::forgotAccountPassword(std::string email) {
    if (!beginAccountOperation()) {
        co_return;
    }
    auto send = [service = m_model.services().accountService, email = std::move(email)](
                    std::stop_token stop) { return service->forgotPassword(email, stop); };
    try {
        auto message = co_await m_model.context().run(std::move(send));
        m_model.account().update([&](AccountState& fields) { fields.accountMessage = std::move(message); });
    } catch (const std::exception& error) {
        failAccountOperation(error);
        co_return;
    }
    endAccountOperation();
}

QCoro::Task<> AccountActions::changeAccountPassword(std::string current, std::string password,
                                                    std::string confirmation) {
    if (!beginAccountOperation()) {
        co_return;
    }
    auto change = [service = m_model.services().accountService, current = std::move(current),
                   password = std::move(password),
                   confirmation = std::move(confirmation)](std::stop_token stop) {
        service->changePassword(current, password, confirmation, stop);
    };
    try {
        co_await m_model.context().run(std::move(change));
    } catch (const std::exception& error) {
        failAccountOperation(error);
        co_return;
    }
    // The service has ended its local session: the user signs in again.
    dropSession();
    m_model.account().update([](AccountState& fields) {
        fields.accountMessage = "密码已修改，请重新登录。";
        fields.isAccountBusy = false;
    });
}

QCoro::Task<> AccountActions::signOutAccount() {
    if (m_model.account().state().isAccountBusy || m_model.cloudPool().state().isLoadingCloudPool) {
        co_return;
    }
    m_model.account().update([](AccountState& fields) { fields.isAccountBusy = true; });
    // A restore still reading the old session must not bring it back.
    ++m_signOutGeneration;
    auto logout = [service = m_model.services().accountService](std::stop_token stop) {
        service->logout(stop);
    };
    co_await m_model.context().run(std::move(logout));

    // The polling loop goes on; only the sync under way belonged to the account.
    if (auto& sync = m_model.backgroundWork().topicTrackingSync) {
        sync->cancel();
    }
    m_model.topicTrackingStore().clearForSignOut();
    ++m_signOutGeneration;
    dropSession();
    m_model.account().update([](AccountState& fields) {
        fields.accountMessage = "已退出登录，本机论文和报告保留。";
        fields.accountError = std::nullopt;
        fields.isAccountBusy = false;
    });
}

} // namespace vellicor
