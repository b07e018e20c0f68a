#pragma once

#include "State/ModelConcern.h"
#include "State/ResearchState.h"

namespace vellicor {

// The research profile and the report structure being edited.
class ResearchConcern final : public ModelConcern<ResearchState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
