#pragma once

#include "State/JournalSubscriptionsState.h"
#include "State/ModelConcern.h"

namespace vellicor {

// Journal subscriptions and the journal catalogue browser.
class JournalSubscriptionsConcern final : public ModelConcern<JournalSubscriptionsState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
