#pragma once

#include "State/StateConcern.h"
#include "State/TopicCatalogState.h"

#include <utility>

namespace vellicor {

class StateContext;

// The topic catalogue browser. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class TopicCatalogConcern final : public StateConcern<TopicCatalogState> {
public:
    explicit TopicCatalogConcern(StateContext& context, TopicCatalogState initial = {},
                                 QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
