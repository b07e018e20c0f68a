#pragma once

#include "State/OutputsState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// The outputs of the selected workflow and the Notion target picker. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class OutputsConcern final : public StateConcern<OutputsState> {
public:
    explicit OutputsConcern(StateContext& context, OutputsState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
