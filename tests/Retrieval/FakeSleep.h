#pragma once

#include "Platform/AppError.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Support/FakeClock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vellicor::test {

// The monotonic reading of a fake wall-clock instant: the same count since
// the epoch, so a service pacing on the steady clock and one reading the
// fake clock agree while a test moves only the fake clock.
inline GlobalRequestCoordinator::MonotonicTime monotonicOf(Date date) {
    return GlobalRequestCoordinator::MonotonicTime(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(date.time_since_epoch()));
}

// A monotonic clock that follows the fake clock.
inline GlobalRequestCoordinator::MonotonicNowFunction monotonicFunction(FakeClock clock) {
    return [clock = std::move(clock)] { return monotonicOf(clock.now()); };
}

// The sleep handed to a service under test: instead of waiting it records the
// wait and moves the fake clock forward by it. A stopped token throws
// CancellationError, before or "during" the wait. Copies share one record.
// Thread-safe.
class FakeSleep {
public:
    explicit FakeSleep(FakeClock clock)
        : m_state(std::make_shared<State>(std::move(clock))) {}

    GlobalRequestCoordinator::SleepFunction function() const {
        return [state = m_state](std::chrono::nanoseconds duration, std::stop_token stop) {
            std::function<void(std::chrono::nanoseconds)> hook;
            {
                const std::lock_guard lock(state->mutex);
                hook = state->onWait;
            }
            if (hook) {
                hook(duration);
            }
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            {
                const std::lock_guard lock(state->mutex);
                state->waits.push_back(duration);
                state->clock.set(state->clock.now() + std::chrono::duration_cast<Date::duration>(duration));
            }
            std::this_thread::yield(); // lets other threads of a test move on
        };
    }

    // Runs at the start of every wait, before the stop token is checked.
    void setOnWait(std::function<void(std::chrono::nanoseconds)> hook) {
        const std::lock_guard lock(m_state->mutex);
        m_state->onWait = std::move(hook);
    }

    std::vector<std::chrono::nanoseconds> waits() const {
        const std::lock_guard lock(m_state->mutex);
        return m_state->waits;
    }

    std::chrono::nanoseconds total() const {
        std::chrono::nanoseconds sum{0};
        for (const auto wait : waits()) {
            sum += wait;
        }
        return sum;
    }

    void clear() {
        const std::lock_guard lock(m_state->mutex);
        m_state->waits.clear();
    }

private:
    struct State {
        explicit State(FakeClock clock)
            : clock(std::move(clock)) {}
        std::mutex mutex;
        FakeClock clock;
        std::vector<std::chrono::nanoseconds> waits;          // guarded by mutex
        std::function<void(std::chrono::nanoseconds)> onWait; // guarded by mutex
    };
    std::shared_ptr<State> m_state;
};

} // namespace vellicor::test
