#pragma once

#include "State/ApplicationSettingsState.h"
#include "State/ModelConcern.h"
#include "State/WorkflowAutosave.h"

namespace vellicor {

// The application settings and the updater's mirrors.
class ApplicationSettingsConcern final : public ModelConcern<ApplicationSettingsState> {
public:
    using ModelConcern::ModelConcern;

    // Sets the login switch and asks for the delayed workflow save, which
    // also applies it: a burst of clicks ends in one save.
    void setLaunchAtLogin(bool enabled, WorkflowAutosave& autosave) {
        update([enabled](ApplicationSettingsState& state) { state.launchAtLoginEnabled = enabled; });
        autosave.scheduleWorkflowAutosave();
    }
};

} // namespace vellicor
