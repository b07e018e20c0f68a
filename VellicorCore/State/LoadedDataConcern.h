#pragma once

#include "State/LoadedDataState.h"
#include "State/ModelConcern.h"

namespace vellicor {

// What the last reload read from the database.
class LoadedDataConcern final : public ModelConcern<LoadedDataState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
