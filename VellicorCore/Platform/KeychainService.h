#pragma once

#include "Platform/SecretStore.h"

#include <string>
#include <string_view>

namespace vellicor {

// Secrets in the user's keyring through the freedesktop Secret Service
// (libsecret). Each item carries the attributes `service` and `account` under
// our own schema and holds the secret's UTF-8 bytes; new items go to the
// default collection. No call ever prompts the user: a locked collection or
// item is a refusal. Copyable and thread-safe; calls block on D-Bus.
class KeychainService final : public SecretStore {
public:
    // The service name of every item the application stores.
    static constexpr std::string_view applicationService = "VellicorApp";

    explicit KeychainService(std::string service = std::string(applicationService));

    const std::string& service() const { return m_service; }

    // Replaces the secret of a matching item or creates one. Throws
    // AppError::configuration "无法将凭据写入 Keychain。" on any refusal.
    void save(const std::string& secret, const std::string& account) override;

    // Nothing for a missing item; throws AppError::configuration
    // "无法从 Keychain 读取 API Key。" when the keyring refuses or the stored
    // bytes are not UTF-8.
    std::optional<std::string> load(const std::string& account) override;

    // Deletes every matching unlocked item; failures are ignored.
    void deleteSecret(const std::string& account) noexcept override;

private:
    std::string m_service;
};

} // namespace vellicor
