#pragma once

#include "State/ModelConcern.h"
#include "State/OutputsState.h"

namespace vellicor {

// The outputs of the selected workflow and the Notion target picker.
class OutputsConcern final : public ModelConcern<OutputsState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
