/*
 * Bundles the services the caller hands in and builds the wake notifier itself, over the same
 * timers.
 */
#include "Shell/RootScreenSeams.h"

#include "Shell/RootPageFactory.h"
#include "Shell/WakeNotifier.h"
#include "State/StateTimers.h"

namespace vellicor {

RootScreenSeams RootScreenSeams::live(std::shared_ptr<DesktopServices> desktop,
                                      std::shared_ptr<StateTimers> timers,
                                      std::shared_ptr<RootPageFactory> pages) {
    RootScreenSeams seams;
    seams.desktop = std::move(desktop);
    seams.timers = std::move(timers);
    // Reads the member, since the parameter was emptied by the move above.
    seams.wake = WakeNotifier::forThisSystem(*seams.timers);
    seams.pages = std::move(pages);
    return seams;
}

} // namespace vellicor
