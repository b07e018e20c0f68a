#pragma once

#include "State/LoadedDataState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// What the last reload read from the database. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class LoadedDataConcern final : public StateConcern<LoadedDataState> {
public:
    explicit LoadedDataConcern(StateContext& context, LoadedDataState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
