#pragma once

#include "Domain/SharedCredentialKind.h"
#include "Platform/Clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

class SecretStore;
class SharedCredentialRepository;

// The global credentials (model provider keys, the Notion token, the Zotero
// key, ...). Secrets live only in the secret store; the shared_credentials
// table records which account holds each kind, and a cache spares repeated
// keyring reads. Thread-safe: the cache is guarded by a mutex that is never
// held across the database or the keyring.
//
// The ChatGPT account store uses the same secret store under its own
// accounts; the application builds it beside this service.
class SharedCredentialService {
public:
    // `credentials` is the database's part (sharedPart(database, &AppDatabase::sharedCredentials)).
    SharedCredentialService(std::shared_ptr<SharedCredentialRepository> credentials,
                            std::shared_ptr<SecretStore> secretStore, NowFunction now = systemNow());

    // The secret of a kind, or nothing when none is stored (or only blanks).
    // A read that overlaps a save or delete returns what it read but never
    // caches it over the newer state. Throws AppError (database, keyring, or a
    // recorded account that names another subsystem's secret).
    std::optional<std::string> secret(const SharedCredentialKind& kind);

    // Stores the trimmed secret under the kind's recorded account (else
    // "shared.<kind>"), then records the account. A refused keyring write
    // leaves row and cache as they were. Throws AppError.
    void saveSecret(std::string_view secret, const SharedCredentialKind& kind);

    // Removes the kind's secret and row. Throws AppError on a database failure.
    void deleteSecret(const SharedCredentialKind& kind);

    // Whether an account name may hold a shared credential: the cloud
    // account's items ("account.*": the session, the device identifier) and
    // the ChatGPT accounts are other subsystems' secrets and are never read
    // or written on a credential kind's behalf.
    static bool isSharedCredentialAccount(std::string_view account);

    const std::shared_ptr<SecretStore>& secretStore() const { return m_secretStore; }

private:
    static void requireSharedAccount(std::string_view account);

    std::shared_ptr<SharedCredentialRepository> m_credentials;
    std::shared_ptr<SecretStore> m_secretStore;
    NowFunction m_now;
    std::mutex m_mutex;
    std::map<SharedCredentialKind, std::string> m_cache; // guarded by m_mutex
    // Counts finished saves and deletes; a read fills the cache only when
    // none finished while it was reading. Guarded by m_mutex.
    std::uint64_t m_generation = 0;
};

} // namespace vellicor
