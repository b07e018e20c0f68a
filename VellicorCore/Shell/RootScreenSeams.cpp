#include "Shell/RootScreenSeams.h"

#include "Shell/PlaceholderPageFactory.h"
#include "Shell/WakeNotifier.h"
#include "State/QtStateTimers.h"

namespace vellicor {

RootScreenSeams RootScreenSeams::live(std::shared_ptr<DesktopServices> desktop) {
    RootScreenSeams seams;
    seams.desktop = std::move(desktop);
    seams.timers = std::make_shared<QtStateTimers>();
    seams.wake = WakeNotifier::forThisSystem(*seams.timers);
    seams.pages = std::make_shared<PlaceholderPageFactory>();
    return seams;
}

} // namespace vellicor
