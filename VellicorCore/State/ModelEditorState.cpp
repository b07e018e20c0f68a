/*
 * Decides from the selected provider's id whether custom settings are offered: two ids refuse
 * them.
 */
#include "State/ModelEditorState.h"

namespace vellicor {

bool ModelEditorState::selectedProviderAllowsAdvancedModelSettings() const {
    const auto& provider = selectedProvider.id();
    return provider != "mosswick_cloud" && provider != "chatgpt_subscription";
}

} // namespace vellicor
