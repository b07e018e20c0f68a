#pragma once

#include "State/ApplicationSettingsState.h"
#include "State/StateConcern.h"

#include <utility>

namespace vellicor {

class StateContext;

// The application settings and the updater's mirrors. Its operations live here and
// reach the services, the banners and the worker pool through the context.
// Main thread only.
class ApplicationSettingsConcern final : public StateConcern<ApplicationSettingsState> {
public:
    explicit ApplicationSettingsConcern(StateContext& context, ApplicationSettingsState initial = {},
                                        QObject* parent = nullptr)
        : StateConcern(std::move(initial), parent)
        , m_context(context) {}

private:
    [[maybe_unused]] StateContext& m_context;
};

} // namespace vellicor
