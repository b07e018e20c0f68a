#pragma once

#include "Platform/ContinuousSleep.h"
#include "Support/FakeClock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vellicor::test {

// The sleep handed to a service under test: instead of waiting it records
// the wait and moves the fake clock to its end. A stopped token throws
// CancellationError, before or "during" the wait. Copies share one record.
// Thread-safe.
class FakeSleep {
public:
    explicit FakeSleep(FakeClock clock);

    SleepFunction function() const;
    // Runs at the start of every wait, before the stop token is checked.
    void setOnWait(std::function<void(std::chrono::nanoseconds)> hook);
    std::vector<std::chrono::nanoseconds> waits() const;
    std::chrono::nanoseconds total() const;
    void clear();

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
