#pragma once

#include "State/NavigationState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// Navigation and presented sheets: the page shown and the first-run guide. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class NavigationConcern final : public StateConcern<NavigationState> {
public:
    explicit NavigationConcern(StateContext& context, NavigationState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
