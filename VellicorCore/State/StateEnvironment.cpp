/*
 * Sets the desktop, the timers and a thread pool with a fixed upper limit, and leaves the clock,
 * calendar and UUID source at their defaults.
 */
#include "State/StateEnvironment.h"

#include "State/QtStateTimers.h"

#include <QThreadPool>

namespace vellicor {

StateEnvironment StateEnvironment::live(std::shared_ptr<DesktopServices> desktop) {
    StateEnvironment environment;
    environment.desktop = std::move(desktop);
    environment.timers = std::make_shared<QtStateTimers>();
    environment.workers = std::make_shared<QThreadPool>();
    environment.workers->setMaxThreadCount(maximumWorkers);
    return environment;
}

} // namespace vellicor
