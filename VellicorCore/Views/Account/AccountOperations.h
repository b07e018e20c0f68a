#pragma once

#include <functional>
#include <string>

namespace vellicor {

// What the account page asks of the state. Each call returns at once;
// outcomes reach the page as the state's account fields. `finished` runs on
// the main thread once the action has ended, whatever its outcome (also
// when the state ignored it). Tests answer with a recording fake. Main
// thread only.
class AccountOperations {
public:
    virtual ~AccountOperations() = default;

    // Each time the page is shown: restores the stored sign-in while no
    // account is held, else reads the account again.
    virtual void appear() = 0;
    virtual void signIn(std::string email, std::string password, std::string confirmation, bool registering,
                        std::function<void()> finished) = 0;
    virtual void requestPasswordReset(std::string email) = 0;
    virtual void changePassword(std::string current, std::string password, std::string confirmation,
                                std::function<void()> finished) = 0;
    virtual void signOut() = 0;
    // Brings the dashboard back.
    virtual void backToMain() = 0;
};

} // namespace vellicor
