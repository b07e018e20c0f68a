#pragma once

#include "State/AccountState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class AccountService;
class StateContext;

// The companion cloud service account. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class AccountConcern final : public StateConcern<AccountState> {
public:
    explicit AccountConcern(StateContext& context, AccountState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

    // The account client, one for the application.
    AccountService& accountService() const;

private:
    StateContext& m_context;
};

} // namespace vellicor
