/*
 * Tries the login manager by constructing its notifier and asking whether it listens; if not, that
 * object is destroyed on return.
 */
#include "Shell/WakeNotifier.h"

#include "Shell/ClockJumpWakeNotifier.h"
#include "Shell/LoginManagerWakeNotifier.h"

namespace vellicor {

std::unique_ptr<WakeNotifier> WakeNotifier::forThisSystem(StateTimers& timers) {
    auto loginManager = std::make_unique<LoginManagerWakeNotifier>();
    if (loginManager->isListening()) {
        return loginManager;
    }
    return std::make_unique<ClockJumpWakeNotifier>(timers);
}

} // namespace vellicor
