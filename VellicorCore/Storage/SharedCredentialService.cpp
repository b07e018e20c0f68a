#include "Storage/SharedCredentialService.h"

#include "Domain/SharedCredentialRecord.h"
#include "Platform/AppError.h"
#include "Platform/SecretStore.h"
#include "Platform/UnicodeText.h"
#include "Storage/SharedCredentialRepository.h"

namespace vellicor {

SharedCredentialService::SharedCredentialService(std::shared_ptr<SharedCredentialRepository> credentials,
                                                 std::shared_ptr<SecretStore> secretStore, NowFunction now)
    : m_credentials(std::move(credentials))
    , m_secretStore(std::move(secretStore))
    , m_now(std::move(now)) {}

bool SharedCredentialService::isSharedCredentialAccount(std::string_view account) {
    return !account.starts_with("account.") && !account.starts_with("chatgpt.oauth.");
}

void SharedCredentialService::requireSharedAccount(std::string_view account) {
    // A crafted or damaged row must not hand the cloud sign-in or a ChatGPT
    // token to a model provider as its API key, nor overwrite them.
    if (!isSharedCredentialAccount(account)) {
        throw AppError::configuration("共享凭证记录指向了不允许使用的钥匙串条目，已拒绝读取或写入。");
    }
}

std::optional<std::string> SharedCredentialService::secret(const SharedCredentialKind& kind) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        if (const auto it = m_cache.find(kind); it != m_cache.end() && !isBlank(it->second)) {
            return it->second;
        }
        generation = m_generation;
    }
    const auto record = m_credentials->sharedCredential(kind);
    if (!record) {
        return std::nullopt;
    }
    requireSharedAccount(record->keychainAccount);
    auto stored = m_secretStore->load(record->keychainAccount);
    if (!stored || isBlank(*stored)) {
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    // A save or delete that finished while the keyring was read knows better
    // than this read: caching its result would bring a deleted key back.
    if (m_generation == generation) {
        m_cache[kind] = *stored;
    }
    return stored;
}

void SharedCredentialService::saveSecret(std::string_view secret, const SharedCredentialKind& kind) {
    const auto value = trimmed(secret);
    if (value.empty()) {
        throw AppError::configuration("凭证内容不能为空。");
    }
    const auto record = m_credentials->sharedCredential(kind);
    const auto account = record ? record->keychainAccount : "shared." + kind.id();
    requireSharedAccount(account);
    // The secret is stored before its row, so a row never points at a secret
    // the keyring refused to keep.
    m_secretStore->save(value, account);
    m_credentials->saveSharedCredential(SharedCredentialRecord{kind, account, m_now()});
    std::lock_guard lock(m_mutex);
    m_cache[kind] = value;
    ++m_generation;
}

void SharedCredentialService::deleteSecret(const SharedCredentialKind& kind) {
    const auto record = m_credentials->sharedCredential(kind);
    if (record && isSharedCredentialAccount(record->keychainAccount)) {
        m_secretStore->deleteSecret(record->keychainAccount);
    }
    m_credentials->deleteSharedCredential(kind);
    std::lock_guard lock(m_mutex);
    m_cache.erase(kind);
    ++m_generation;
}

} // namespace vellicor
