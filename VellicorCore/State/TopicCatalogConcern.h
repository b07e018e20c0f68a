#pragma once

#include "State/ModelConcern.h"
#include "State/TopicCatalogState.h"

namespace vellicor {

// The topic catalogue browser.
class TopicCatalogConcern final : public ModelConcern<TopicCatalogState> {
public:
    using ModelConcern::ModelConcern;
};

} // namespace vellicor
