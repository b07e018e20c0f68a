#pragma once

#include "State/StartupState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// Start-up: the launch task and the content bootstrap. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class StartupConcern final : public StateConcern<StartupState> {
public:
    explicit StartupConcern(StateContext& context, StartupState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
