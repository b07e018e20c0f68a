#pragma once

#include "State/ModelConcern.h"
#include "State/ThemeDraftsState.h"

namespace vellicor {

// The theme (topic) and keyword subscription drafts.
class ThemeDraftsConcern final : public ModelConcern<ThemeDraftsState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
