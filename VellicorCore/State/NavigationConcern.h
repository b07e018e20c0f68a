#pragma once

#include "State/ModelConcern.h"
#include "State/NavigationState.h"

namespace vellicor {

// Navigation and presented sheets: the page shown and the first-run guide.
class NavigationConcern final : public ModelConcern<NavigationState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
