#pragma once

#include "State/ModelConcern.h"
#include "State/StartupState.h"

namespace vellicor {

// Start-up: the launch task and the content bootstrap.
class StartupConcern final : public ModelConcern<StartupState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
