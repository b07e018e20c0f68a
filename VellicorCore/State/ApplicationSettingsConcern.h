#pragma once

#include "State/ApplicationSettingsState.h"
#include "State/ModelConcern.h"

namespace vellicor {

// The application settings and the updater's mirrors.
class ApplicationSettingsConcern final : public ModelConcern<ApplicationSettingsState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
