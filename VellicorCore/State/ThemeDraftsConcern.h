#pragma once

#include "State/StateConcern.h"
#include "State/ThemeDraftsState.h"

#include <utility>

namespace vellicor {

class StateContext;

// The theme (topic) and keyword subscription drafts. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class ThemeDraftsConcern final : public StateConcern<ThemeDraftsState> {
public:
    explicit ThemeDraftsConcern(StateContext& context, ThemeDraftsState initial = {},
                                QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
