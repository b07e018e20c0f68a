/*
 * Keeps secrets in a map under one mutex, which also covers the call counters and the two failure
 * switches, so every method locks first.
 */
#include "Support/InMemorySecretStore.h"

#include "Platform/AppError.h"

namespace vellicor::test {

void InMemorySecretStore::save(const std::string& secret, const std::string& account) {
    const std::lock_guard lock(m_mutex);
    ++m_saveCount;
    if (m_savesFail) {
        // Thrown before the map is touched, so an earlier secret for the account survives a
        // refused save.
        throw AppError::configuration("无法将凭据写入 Keychain。");
    }
    // Overwrites the secret if the account already has one.
    m_secrets[account] = secret;
}

std::optional<std::string> InMemorySecretStore::load(const std::string& account) {
    const std::lock_guard lock(m_mutex);
    ++m_loadCount;
    if (m_loadsFail) {
        throw AppError::configuration("无法从 Keychain 读取 API Key。");
    }
    const auto found = m_secrets.find(account);
    if (found == m_secrets.end()) {
        // An unknown account is a normal result, not an error; a stored empty secret still comes
        // back as a value.
        return std::nullopt;
    }
    return found->second;
}

void InMemorySecretStore::deleteSecret(const std::string& account) noexcept {
    const std::lock_guard lock(m_mutex);
    ++m_deleteCount;
    // Erasing an unknown account does nothing but is still counted. Neither failure switch affects
    // deletion.
    m_secrets.erase(account);
}

void InMemorySecretStore::setSavesFail(bool fail) {
    const std::lock_guard lock(m_mutex);
    m_savesFail = fail;
}

void InMemorySecretStore::setLoadsFail(bool fail) {
    const std::lock_guard lock(m_mutex);
    m_loadsFail = fail;
}

std::map<std::string, std::string> InMemorySecretStore::contents() const {
    const std::lock_guard lock(m_mutex);
    // Returns a copy, so a test can inspect it while other threads go on using the store.
    return m_secrets;
}

std::size_t InMemorySecretStore::saveCount() const {
    const std::lock_guard lock(m_mutex);
    return m_saveCount;
}

std::size_t InMemorySecretStore::loadCount() const {
    const std::lock_guard lock(m_mutex);
    return m_loadCount;
}

std::size_t InMemorySecretStore::deleteCount() const {
    const std::lock_guard lock(m_mutex);
    return m_deleteCount;
}

} // namespace vellicor::test
