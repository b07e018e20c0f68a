#pragma once

#include "State/FeedbackState.h"
#include "State/ModelConcern.h"

namespace vellicor {

// The feedback form.
class FeedbackConcern final : public ModelConcern<FeedbackState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
