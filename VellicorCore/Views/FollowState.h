#pragma once

#include "State/AppModel.h"

#include <functional>
#include <utility>

#include <QObject>
#include <QPointer>

namespace vellicor {

// Shows the state on `shown` now and again at every change of the state,
// as long as both exist: `apply(model)` runs on the GUI thread. Returns the
// refresh, for other signals to use.
template <class Apply>
std::function<void()> followState(AppModel& model, QObject* shown, Apply apply) {
    QPointer<AppModel> guarded(&model);
    std::function<void()> refresh = [guarded, apply = std::move(apply)] {
        if (guarded) {
            apply(*guarded);
        }
    };
    QObject::connect(&model, &StateObject::changed, shown, refresh);
    refresh();
    return refresh;
}

} // namespace vellicor
