#pragma once

#include "Domain/SharedCredentialKind.h"
#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// One row of shared_credentials: which secret-store account holds the secret
// of a kind. One row per kind.
struct SharedCredentialRecord {
    SharedCredentialKind kind;
    std::string keychainAccount;
    Date updatedAt{};

    bool operator==(const SharedCredentialRecord&) const = default;
};

// Keys "kind", "keychainAccount", "updatedAt", all required.
void to_json(Json& json, const SharedCredentialRecord& value);
void from_json(const Json& json, SharedCredentialRecord& value);

} // namespace vellicor
