/*
 * Detects a sleep by comparing how far two clocks advanced between looks driven by a single-shot
 * timer. The constructor takes the first readings and arms the timer; each look then stores its
 * own readings as the base for the next.
 */
#include "Shell/ClockJumpWakeNotifier.h"

#include "State/StateTimers.h"

#include <ctime>

namespace vellicor {

namespace {

std::chrono::nanoseconds readWakeClock(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

// The first readings call the stored clocks, so both clocks must stay declared before them in the
// class.
ClockJumpWakeNotifier::ClockJumpWakeNotifier(StateTimers& timers, Reading bootClock, Reading monotonicClock,
                                             QObject* parent)
    : WakeNotifier(parent)
    , m_timers(timers)
    , m_bootClock(std::move(bootClock))
    , m_monotonicClock(std::move(monotonicClock))
    , m_lastBoot(m_bootClock())
    , m_lastMonotonic(m_monotonicClock()) {
    m_timer = m_timers.startSingleShot(lookInterval, [this] { look(); });
}

ClockJumpWakeNotifier::Reading ClockJumpWakeNotifier::systemBootClock() {
    return [] { return readWakeClock(CLOCK_BOOTTIME); };
}

ClockJumpWakeNotifier::Reading ClockJumpWakeNotifier::systemMonotonicClock() {
    return [] { return readWakeClock(CLOCK_MONOTONIC); };
}

void ClockJumpWakeNotifier::look() {
    const auto boot = m_bootClock();
    const auto monotonic = m_monotonicClock();
    // Time awake advances both clocks alike and cancels out: boot 40 s on and monotonic 10 s on
    // leaves 30 s, above the 5 s threshold.
    const auto slept = (boot - m_lastBoot) - (monotonic - m_lastMonotonic);
    m_lastBoot = boot;
    m_lastMonotonic = monotonic;
    m_timer = m_timers.startSingleShot(lookInterval, [this] { look(); });
    if (slept > sleepThreshold) {
        emit woke();
    }
}

} // namespace vellicor
