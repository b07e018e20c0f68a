#pragma once

#include "Platform/SecretStore.h"

#include <cstddef>
#include <map>
#include <mutex>

namespace vellicor::test {

// A SecretStore in memory for tests. Saves and loads can be made to fail the
// way a refusing keyring does (same errors), so callers can show that nothing
// else is written when the store refuses. Counts calls. Thread-safe.
class InMemorySecretStore final : public SecretStore {
public:
    // Throws AppError::configuration "无法将凭据写入 Keychain。" while saves fail.
    void save(const std::string& secret, const std::string& account) override;
    // Throws AppError::configuration "无法从 Keychain 读取 API Key。" while loads fail.
    std::optional<std::string> load(const std::string& account) override;
    void deleteSecret(const std::string& account) noexcept override;

    void setSavesFail(bool fail);
    void setLoadsFail(bool fail);

    // Everything stored, by account.
    std::map<std::string, std::string> contents() const;
    // Calls made so far, failed ones included.
    std::size_t saveCount() const;
    std::size_t loadCount() const;
    std::size_t deleteCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets; // guarded by m_mutex
    bool m_savesFail = false;                     // guarded by m_mutex
    bool m_loadsFail = false;                     // guarded by m_mutex
    std::size_t m_saveCount = 0;                  // guarded by m_mutex
    std::size_t m_loadCount = 0;                  // guarded by m_mutex
    std::size_t m_deleteCount = 0;                // guarded by m_mutex
};

} // namespace vellicor::test
