#pragma once

#include "Platform/Clock.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Uuid.h"

#include <memory>

class QThreadPool;

namespace vellicor {

class DesktopServices;
class StateTimers;

// The world the state lives in, injected from the composition root so tests
// set each part: the desktop, timers, the clock, the local time zone, random
// values (new UUIDs, the source of every random choice of the state) and the
// pool that runs the state's blocking service calls.
struct StateEnvironment {
    std::shared_ptr<DesktopServices> desktop;
    std::shared_ptr<StateTimers> timers;
    NowFunction now = systemNow();
    LocalCalendar calendar = LocalCalendar::current();
    UUIDFunction makeUUID = makeUUIDString;
    // Its threads mostly wait on the network or the database, some for a
    // whole run, so it needs room for every operation that may be under way.
    std::shared_ptr<QThreadPool> workers;

    // The live parts for `desktop`: Qt timers, the system clock and time
    // zone, and a pool of up to `maximumWorkers` threads.
    static StateEnvironment live(std::shared_ptr<DesktopServices> desktop);
    static constexpr int maximumWorkers = 64;
};

} // namespace vellicor
