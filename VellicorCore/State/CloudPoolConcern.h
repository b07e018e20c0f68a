#pragma once

#include "State/CloudPoolState.h"
#include "State/ModelConcern.h"

namespace vellicor {

class CloudPoolService;

// The cloud model pool.
class CloudPoolConcern final : public ModelConcern<CloudPoolState> {
public:
    using ModelConcern::ModelConcern;

    // The pool client.
    const CloudPoolService& cloudPoolService() const;
};

} // namespace vellicor
