#pragma once

#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// A concern of the application state: its published fields and the
// operations that change them, which reach the services, the banners and the
// workers through the context (see "Adding an operation" in
// docs/ARCHITECTURE.md). Main thread only.
template <class State>
class ModelConcern : public StateConcern<State> {
public:
    explicit ModelConcern(StateContext& context, State initial = State{}, QObject* parent = nullptr)
        : StateConcern<State>(std::move(initial), parent)
        , m_context(context) {}

protected:
    StateContext& context() const { return m_context; }

private:
    StateContext& m_context;
};

} // namespace vellicor
