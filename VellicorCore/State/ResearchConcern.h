#pragma once

#include "State/ResearchState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// The research profile and the report structure being edited. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class ResearchConcern final : public StateConcern<ResearchState> {
public:
    explicit ResearchConcern(StateContext& context, ResearchState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
