#pragma once

#include "Support/FakeClock.h"

#include "State/StateTimers.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vellicor::test {

// Timers that run only when the test moves time: `advance` moves the fake
// clock and runs each timer that falls due on the way, in order of due time
// (then of starting), with the clock at its due time. Handles may outlive
// the timers. Main thread only.
class FakeStateTimers final : public StateTimers {
public:
    explicit FakeStateTimers(FakeClock clock);

    std::unique_ptr<StateTimer> startSingleShot(std::chrono::milliseconds delay,
                                                std::function<void()> action) override;

    void advance(std::chrono::milliseconds by);
    // Timers started and neither run nor cancelled.
    std::size_t pendingCount() const;

private:
    struct Timers;
    class Handle;
    FakeClock m_clock;
    std::shared_ptr<Timers> m_timers;
};

} // namespace vellicor::test
