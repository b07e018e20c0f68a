#pragma once

#include "State/ModelEditorState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// The model profile editor. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class ModelEditorConcern final : public StateConcern<ModelEditorState> {
public:
    explicit ModelEditorConcern(StateContext& context, ModelEditorState initial = {},
                                QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

    // The editor a new state starts with: the provider "deepseek", its first
    // model (none when it has none) as both the chosen and the custom model,
    // its default address, temperature 0.2. Read from the library the
    // process-wide registry holds at the moment of the call.
    static ModelEditorState initialState();

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
