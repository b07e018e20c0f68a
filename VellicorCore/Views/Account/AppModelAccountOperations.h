#pragma once

#include "Views/Account/AccountOperations.h"
#include "Views/Account/AccountPresenter.h"

#include <QPointer>

namespace vellicor {

class AppModel;

// The account page's operations on the live state: the account actions of
// `AppModel`, each started as a task the page does not keep. Does nothing
// once the state is gone (a `finished` is then not called). Main thread only.
class AppModelAccountOperations final : public AccountOperations {
public:
    explicit AppModelAccountOperations(AppModel& model);

    // What the page reads now.
    static AccountPageSnapshot snapshot(AppModel& model);

    void appear() override;
    void signIn(std::string email, std::string password, std::string confirmation, bool registering,
                std::function<void()> finished) override;
    void requestPasswordReset(std::string email) override;
    void changePassword(std::string current, std::string password, std::string confirmation,
                        std::function<void()> finished) override;
    void signOut() override;
    void backToMain() override;

private:
    QPointer<AppModel> m_model;
};

} // namespace vellicor
