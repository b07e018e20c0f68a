#pragma once

#include "Retrieval/GlobalRequestLanePolicy.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vellicor {

// Keeps the outgoing requests of the whole process within their lanes: per
// lane at most `maxConcurrent` holders at once, and successive starts spaced
// by a random delay from the lane's range (measured start to start, however
// long a holder works). Thread-safe; callers block while they wait for a slot.
// Waiters are not queued: whichever re-checks first after a slot frees takes it.
class GlobalRequestCoordinator {
public:
    using MonotonicTime = std::chrono::steady_clock::time_point;
    // Reads a monotonic clock (wall-clock jumps must not stretch the spacing).
    using MonotonicNowFunction = std::function<MonotonicTime()>;
    // Blocks for the duration; throws CancellationError as soon as `stop` is
    // triggered. Called without the coordinator's lock held.
    using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;
    // Draws a value within the closed range. Called with the lock held.
    using RandomDelayFunction = std::function<double(SecondsRange)>;

    explicit GlobalRequestCoordinator(GlobalRequestCoordinatorPolicies policies,
                                      SleepFunction sleep = defaultSleep(),
                                      RandomDelayFunction randomDelayProvider = defaultRandomDelayProvider(),
                                      MonotonicNowFunction now = steadyNow());
    GlobalRequestCoordinator(const GlobalRequestCoordinator&) = delete;
    GlobalRequestCoordinator& operator=(const GlobalRequestCoordinator&) = delete;

    // Takes a slot of `lane` (blocking), runs `operation`, and gives the slot
    // back whether the operation returns or throws; returns its result or
    // passes its exception on. When `stop` is triggered while waiting for the
    // slot, throws CancellationError, runs nothing and leaves the lane as it was.
    template <class Operation>
    std::invoke_result_t<Operation&> perform(GlobalRequestLane lane, Operation&& operation,
                                             std::stop_token stop = {}) {
        acquire(lane, stop);
        const SlotRelease release{*this, lane};
        return operation();
    }

    // Real defaults: a sleep that wakes early when stopped, a uniform draw from
    // a generator seeded by the system (a zero-width range gives its bound),
    // and the steady clock.
    static SleepFunction defaultSleep();
    static RandomDelayFunction defaultRandomDelayProvider();
    static MonotonicNowFunction steadyNow();

    // What a lane looks like right now, for diagnostics and tests.
    struct LaneSnapshot {
        int inFlight = 0;
        int waitingForSlot = 0; // callers blocked because the lane is full
        std::optional<MonotonicTime> nextAllowedStartAt;

        bool operator==(const LaneSnapshot&) const = default;
    };
    LaneSnapshot snapshot(GlobalRequestLane lane) const;

private:
    struct LaneState {
        int inFlight = 0;
        // Absent means the distant past: a new holder may start at once.
        std::optional<MonotonicTime> nextAllowedStartAt;
        int waitingForSlot = 0;
    };

    struct SlotRelease {
        GlobalRequestCoordinator& coordinator;
        GlobalRequestLane lane;
        ~SlotRelease() { coordinator.release(lane); }
    };

    void acquire(GlobalRequestLane lane, const std::stop_token& stop);
    void release(GlobalRequestLane lane) noexcept;

    const GlobalRequestCoordinatorPolicies m_policies;
    const SleepFunction m_sleep;
    const RandomDelayFunction m_randomDelayProvider;
    const MonotonicNowFunction m_now;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_slotFreed;         // signalled (under m_mutex) by every release
    std::map<GlobalRequestLane, LaneState> m_states; // guarded by m_mutex; filled on first use of a lane
};

} // namespace vellicor
