#pragma once

#include "State/FeedbackState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// The feedback form. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class FeedbackConcern final : public StateConcern<FeedbackState> {
public:
    explicit FeedbackConcern(StateContext& context, FeedbackState initial = {}, QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
