#pragma once

#include "Domain/AppSettings.h"
#include "Domain/WorkflowConfiguration.h"
#include "Domain/WorkflowViewPreferences.h"

#include <optional>

namespace vellicor {

// What the last reload read from the database: the settings, the selected
// workflow's configuration (absent until the first reload) and its
// paper-table columns.
struct LoadedDataState {
    AppSettings loadedAppSettings;
    std::optional<WorkflowConfiguration> loadedConfiguration;
    std::optional<WorkflowViewPreferences> loadedWorkflowViewPreferences;

    bool operator==(const LoadedDataState&) const = default;
};

} // namespace vellicor
