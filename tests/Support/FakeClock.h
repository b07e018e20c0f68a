#pragma once

#include "Platform/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace vellicor::test {

// A clock that only moves when a test moves it. Copies share one time, so the
// function handed to a service sees later advances. Thread-safe.
class FakeClock {
public:
    explicit FakeClock(Date start = dateFromMilliseconds(1'714'552'215'123)); // 2024-05-01T08:30:15.123Z

    Date now() const;
    void set(Date date);
    void advance(std::chrono::milliseconds by);
    NowFunction function() const;

private:
    struct State {
        mutable std::mutex mutex;
        Date now; // guarded by mutex
    };
    std::shared_ptr<State> m_state;
};

// The monotonic reading of a fake wall-clock instant: the same count since
// the epoch, so a service pacing on the steady clock and one reading the
// fake clock agree while a test moves only the fake clock.
std::chrono::steady_clock::time_point monotonicOf(Date date);

// A monotonic clock that follows the fake clock.
std::function<std::chrono::steady_clock::time_point()> monotonicFunction(FakeClock clock);

} // namespace vellicor::test
