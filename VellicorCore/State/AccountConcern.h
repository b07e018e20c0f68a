#pragma once

#include "State/AccountState.h"
#include "State/ModelConcern.h"

namespace vellicor {

class AccountService;

// The companion cloud service account.
class AccountConcern final : public ModelConcern<AccountState> {
public:
    using ModelConcern::ModelConcern;

    // The account client, one for the application.
    AccountService& accountService() const;
};

} // namespace vellicor
