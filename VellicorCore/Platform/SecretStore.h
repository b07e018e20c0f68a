#pragma once

#include <optional>
#include <string>

namespace vellicor {

// Secrets by account name, kept outside the database (the system keyring in
// the application, memory in tests). Implementations are thread-safe and
// block while they talk to their backing store.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Stores `secret` under `account`, replacing an earlier secret. Throws
    // AppError::configuration when the store refuses; nothing is half-written.
    virtual void save(const std::string& secret, const std::string& account) = 0;

    // The secret of `account`, or nothing when none is stored. Throws
    // AppError::configuration when the store refuses or the item is unreadable.
    virtual std::optional<std::string> load(const std::string& account) = 0;

    // Removes the secret of `account`. Never reports: a failure leaves the
    // item behind, and a missing item is already the wanted state.
    // (Named so because `delete` is a keyword.)
    virtual void deleteSecret(const std::string& account) noexcept = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore&) = default;
    SecretStore& operator=(const SecretStore&) = default;
};

} // namespace vellicor
