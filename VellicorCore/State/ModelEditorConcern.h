#pragma once

#include "State/ModelConcern.h"
#include "State/ModelEditorState.h"

namespace vellicor {

// The model profile editor.
class ModelEditorConcern final : public ModelConcern<ModelEditorState> {
public:
    using ModelConcern::ModelConcern;

    // The editor a new state starts with: the provider "deepseek", its first
    // model (none when it has none) as both the chosen and the custom model,
    // its default address, temperature 0.2. Read from the library the
    // process-wide registry holds at the moment of the call.
    static ModelEditorState initialState();
};

} // namespace vellicor
