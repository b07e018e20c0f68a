#include "Cloud/KeyringDeviceIdentifier.h"

#include "Platform/SecretStore.h"
#include "Platform/UnicodeText.h"

#include <mutex>
#include <optional>

namespace vellicor {
namespace {

struct DeviceIdentifierState {
    std::shared_ptr<SecretStore> secretStore;
    UUIDFunction makeUUID;
    // Held across the keyring on purpose: two first callers must not each
    // make and store an identifier of their own.
    std::mutex mutex;
    std::optional<std::string> identifier; // guarded by mutex

    std::string read() {
        const std::lock_guard lock(mutex);
        if (identifier) {
            return *identifier;
        }
        const std::string account(deviceIdentifierAccount);
        try {
            auto stored = secretStore->load(account);
            if (!stored || isBlank(*stored)) {
                stored = makeUUID();
                secretStore->save(*stored, account);
            }
            identifier = *stored;
            return *identifier;
        } catch (...) {
            return {};
        }
    }
};

} // namespace

std::function<std::string()> keyringDeviceIdentifier(std::shared_ptr<SecretStore> secretStore,
                                                     UUIDFunction makeUUID) {
    auto state = std::make_shared<DeviceIdentifierState>();
    state->secretStore = std::move(secretStore);
    state->makeUUID = std::move(makeUUID);
    return [state] { return state->read(); };
}

} // namespace vellicor
