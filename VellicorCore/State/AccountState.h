#pragma once

#include "Cloud/AccountSnapshot.h"

#include <optional>
#include <string>

namespace vellicor {

// The companion cloud service account: the signed-in account and the
// outcome of the last account action.
struct AccountState {
    std::optional<AccountSnapshot> accountSnapshot;
    std::optional<std::string> accountMessage;
    std::optional<std::string> accountError;
    bool isAccountBusy = false;

    bool operator==(const AccountState&) const = default;
};

} // namespace vellicor
