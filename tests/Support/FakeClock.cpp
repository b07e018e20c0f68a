/*
 * Keeps the time in a mutex-guarded state behind a shared pointer, which the clock's copies and
 * the functions it hands out all read.
 */
#include "Support/FakeClock.h"

namespace vellicor::test {

FakeClock::FakeClock(Date start)
    : m_state(std::make_shared<State>()) {
    m_state->now = start;
}

Date FakeClock::now() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

void FakeClock::set(Date date) {
    std::lock_guard lock(m_state->mutex);
    m_state->now = date;
}

void FakeClock::advance(std::chrono::milliseconds by) {
    std::lock_guard lock(m_state->mutex);
    m_state->now += by;
}

NowFunction FakeClock::function() const {
    // Captures the shared state and not the clock object, so the function stays valid after the
    // FakeClock is destroyed.
    return [state = m_state] {
        std::lock_guard lock(state->mutex);
        return state->now;
    };
}

std::chrono::steady_clock::time_point monotonicOf(Date date) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(date.time_since_epoch()));
}

std::function<std::chrono::steady_clock::time_point()> monotonicFunction(FakeClock clock) {
    // The captured copy shares its state with the caller's clock, so an advance of one second
    // there moves this reading by one second.
    return [clock = std::move(clock)] { return monotonicOf(clock.now()); };
}

} // namespace vellicor::test
