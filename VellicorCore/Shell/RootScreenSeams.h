#pragma once

#include <memory>

namespace vellicor {

class DesktopServices;
class RootPageFactory;
class StateTimers;
class WakeNotifier;

// What the root screen is given besides the state: the desktop (for the
// workflow-limit alert), the timers of its progress loop, the wake notice
// and the page factory. Tests give fakes.
struct RootScreenSeams {
    std::shared_ptr<DesktopServices> desktop;
    std::shared_ptr<StateTimers> timers;
    std::shared_ptr<WakeNotifier> wake;
    std::shared_ptr<RootPageFactory> pages;

    // The live parts around the window's pages: `timers` for the progress
    // loop and the login manager's wake notice (or the clock-jump detector
    // over the same timers, which the seams keep alive as long as it).
    // GUI thread only.
    static RootScreenSeams live(std::shared_ptr<DesktopServices> desktop, std::shared_ptr<StateTimers> timers,
                                std::shared_ptr<RootPageFactory> pages);
};

} // namespace vellicor
