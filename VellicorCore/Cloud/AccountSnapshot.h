#pragma once

#include "Platform/JsonFwd.h"

#include <string>

namespace vellicor {

// The signed-in cloud account as the service reports it. Other members of
// the service's account object are not read.
struct AccountSnapshot {
    std::string id;
    std::string email;
    std::string status; // the account's status, the service's own word

    bool operator==(const AccountSnapshot&) const = default;
};

// Keys "id", "email", "status", all required.
void to_json(Json& json, const AccountSnapshot& account);
void from_json(const Json& json, AccountSnapshot& account);

} // namespace vellicor
