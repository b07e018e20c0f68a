#pragma once

#include "State/CloudPoolState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class CloudPoolService;
class StateContext;

// The cloud model pool. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class CloudPoolConcern final : public StateConcern<CloudPoolState> {
public:
    explicit CloudPoolConcern(StateContext& context, CloudPoolState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

    // The pool client.
    const CloudPoolService& cloudPoolService() const;

private:
    StateContext& m_context;
};

} // namespace vellicor
