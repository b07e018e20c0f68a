#pragma once

#include "Platform/Uuid.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vellicor {

class SecretStore;

// This installation's stable device identifier: a random UUID made on first
// use and kept in the keyring beside the cloud session, so it stays the same
// across launches and goes when the keyring's items go.
//
// The returned function yields the identifier, or empty text when the
// keyring cannot be read or refuses to keep a new one (a locked keyring):
// an identifier that was not stored is never handed out, since the next
// launch would make another. It never throws, is thread-safe, and blocks on
// the keyring until it has the identifier once.
std::function<std::string()> keyringDeviceIdentifier(std::shared_ptr<SecretStore> secretStore,
                                                     UUIDFunction makeUUID = makeUUIDString);

// The keyring account that holds the identifier.
inline constexpr std::string_view deviceIdentifierAccount = "account.device_id";

} // namespace vellicor
