#include "State/ModelEditorConcern.h"

namespace vellicor {

ModelEditorState ModelEditorConcern::initialState() {
    ModelEditorState state;
    const auto models = state.selectedProvider.catalog();
    if (!models.empty()) {
        state.selectedCatalogModelID = models.front().id;
        state.customModelName = models.front().id;
    }
    state.baseURL = state.selectedProvider.defaultBaseURL();
    state.modelTemperature = 0.2;
    return state;
}

} // namespace vellicor
