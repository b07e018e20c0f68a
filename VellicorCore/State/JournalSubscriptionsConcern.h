#pragma once

#include "State/JournalSubscriptionsState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// Journal subscriptions and the journal catalogue browser. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class JournalSubscriptionsConcern final : public StateConcern<JournalSubscriptionsState> {
public:
    explicit JournalSubscriptionsConcern(StateContext& context, JournalSubscriptionsState initial = {},
                                         QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
