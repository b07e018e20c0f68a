/*
 * Stands in for a real sleep in a fixed order: run the hook, check the stop token, then record the
 * wait and move the fake clock.
 */
#include "Support/FakeSleep.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <thread>

namespace vellicor::test {

FakeSleep::FakeSleep(FakeClock clock)
    : m_state(std::make_shared<State>(std::move(clock))) {}

SleepFunction FakeSleep::function() const {
    return [state = m_state](std::chrono::nanoseconds duration, std::stop_token stop) {
        std::function<void(std::chrono::nanoseconds)> hook;
        {
            const std::lock_guard lock(state->mutex);
            // Copied so that it runs without the lock: a hook that calls waits() or setOnWait()
            // would otherwise deadlock on this mutex.
            hook = state->onWait;
        }
        if (hook) {
            hook(duration);
        }
        // Checked after the hook, so a hook can request the stop itself. A cancelled wait is
        // neither recorded nor added to the clock.
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        {
            const std::lock_guard lock(state->mutex);
            state->waits.push_back(duration);
            // Never back: the sleeps of several threads may overlap.
            const Date wake = state->clock.now() + std::chrono::duration_cast<Date::duration>(duration);
            state->clock.set(std::max(state->clock.now(), wake));
        }
        std::this_thread::yield(); // lets other threads of a test move on
    };
}

void FakeSleep::setOnWait(std::function<void(std::chrono::nanoseconds)> hook) {
    const std::lock_guard lock(m_state->mutex);
    m_state->onWait = std::move(hook);
}

std::vector<std::chrono::nanoseconds> FakeSleep::waits() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->waits;
}

std::chrono::nanoseconds FakeSleep::total() const {
    std::chrono::nanoseconds sum{0};
    // waits() returns a copy, so the lock is not held while adding up; with no waits the sum is
    // zero.
    for (const auto wait : waits()) {
        sum += wait;
    }
    return sum;
}

void FakeSleep::clear() {
    const std::lock_guard lock(m_state->mutex);
    // Keeps the hook and the clock's time.
    m_state->waits.clear();
}

} // namespace vellicor::test
