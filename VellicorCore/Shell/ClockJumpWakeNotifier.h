#pragma once

#include "Shell/WakeNotifier.h"
#include "State/StateTimer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vellicor {

class StateTimers;

// Notices a sleep without anyone saying so: the boot clock runs on while the
// computer sleeps and the monotonic clock does not, so when the boot clock
// has moved well ahead of the monotonic one between two looks, the computer
// slept in between. Looks every ten seconds. Main thread only.
class ClockJumpWakeNotifier final : public WakeNotifier {
    Q_OBJECT
public:
    using Reading = std::function<std::chrono::nanoseconds()>;

    static constexpr std::chrono::milliseconds lookInterval{10'000};
    // More than a busy machine's scheduling delay, less than any real sleep.
    static constexpr std::chrono::milliseconds sleepThreshold{5'000};

    // `timers` outlives the notifier. The readings default to the system's
    // boot and monotonic clocks.
    explicit ClockJumpWakeNotifier(StateTimers& timers, Reading bootClock = systemBootClock(),
                                   Reading monotonicClock = systemMonotonicClock(),
                                   QObject* parent = nullptr);

    static Reading systemBootClock();
    static Reading systemMonotonicClock();

private:
    void look();

    StateTimers& m_timers;
    Reading m_bootClock;
    Reading m_monotonicClock;
    std::chrono::nanoseconds m_lastBoot{};
    std::chrono::nanoseconds m_lastMonotonic{};
    std::unique_ptr<StateTimer> m_timer;
};

} // namespace vellicor
