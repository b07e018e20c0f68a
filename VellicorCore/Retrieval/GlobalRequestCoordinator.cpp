/*
 * Admits callers to a lane in two steps: first a free slot under the lane's cap, then the lane's
 * earliest next start time. Each admission draws a random delay that sets that time for whoever
 * comes next. Lane states sit in one map behind one mutex, which is dropped while a caller waits
 * or sleeps, so every wait ends in a fresh check of both conditions. Each successful acquire must
 * be paired with one release.
 */
#include "Retrieval/GlobalRequestCoordinator.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vellicor {
namespace {

// A drawn delay is a number from an injected function; keep it within what a
// duration can hold so a broken provider cannot overflow the arithmetic.
constexpr double maximumDelaySeconds = 24.0 * 60 * 60;

std::chrono::steady_clock::duration delayDuration(double seconds) {
    if (!(seconds > 0)) { // negative and NaN both mean "no spacing"
        return std::chrono::steady_clock::duration::zero();
    }
    // Also catches infinity: a draw of 1e12 seconds becomes 86400.
    seconds = std::min(seconds, maximumDelaySeconds);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

GlobalRequestCoordinator::GlobalRequestCoordinator(GlobalRequestCoordinatorPolicies policies,
                                                   SleepFunction sleep,
                                                   RandomDelayFunction randomDelayProvider,
                                                   MonotonicNowFunction now)
    : m_policies(policies)
    , m_sleep(std::move(sleep))
    , m_randomDelayProvider(std::move(randomDelayProvider))
    , m_now(std::move(now)) {}

void GlobalRequestCoordinator::acquire(GlobalRequestLane lane, const std::stop_token& stop) {
    const GlobalRequestLanePolicy& policy = m_policies.policy(lane);
    // With a cap of 0 the test below would hold even for an idle lane, and callers would block
    // until stopped.
    const int cap = std::max(policy.maxConcurrent, 1);

    std::unique_lock lock(m_mutex);
    LaneState& state = m_states[lane]; // map nodes are stable, so the reference outlives the waits
    for (;;) {
        if (state.inFlight >= cap) {
            ++state.waitingForSlot;
            const bool slotFree = m_slotFreed.wait(lock, stop, [&] { return state.inFlight < cap; });
            --state.waitingForSlot;
            // False means a stop was requested while the lane was still full; the waiting count is
            // already restored.
            if (!slotFree) {
                throw CancellationError();
            }
            continue;
        }

        const MonotonicTime now = m_now();
        if (state.nextAllowedStartAt && *state.nextAllowedStartAt > now) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::nanoseconds>(*state.nextAllowedStartAt - now);
            // Sleeping unlocked lets other callers start and release. Meanwhile one of them may
            // take the last slot or push the start time back, hence the full re-check.
            lock.unlock();
            m_sleep(wait, stop); // a cancelled sleep throws; nothing was taken
            lock.lock();
            continue;
        }

        ++state.inFlight;
        const double delay = m_randomDelayProvider(policy.interRequestDelayRange);
        // Example: a start at 10.0 s that draws 1.5 sets 11.5 s, so a caller arriving at 10.4 s
        // sleeps 1.1 s.
        state.nextAllowedStartAt = m_now() + delayDuration(delay);
        return;
    }
}

void GlobalRequestCoordinator::release(GlobalRequestLane lane) noexcept {
    {
        const std::lock_guard lock(m_mutex);
        LaneState& state = m_states[lane];
        state.inFlight = std::max(state.inFlight - 1, 0);
    }
    // Both lanes share this condition variable; waking a single waiter could pick one from the
    // other lane and leave the freed slot unnoticed.
    m_slotFreed.notify_all();
}

GlobalRequestCoordinator::LaneSnapshot GlobalRequestCoordinator::snapshot(GlobalRequestLane lane) const {
    const std::lock_guard lock(m_mutex);
    // A lookup that inserts nothing: a lane not yet used reports zeros and no start time.
    const auto it = m_states.find(lane);
    if (it == m_states.end()) {
        return {};
    }
    return {it->second.inFlight, it->second.waitingForSlot, it->second.nextAllowedStartAt};
}

GlobalRequestCoordinator::SleepFunction GlobalRequestCoordinator::defaultSleep() {
    return [](std::chrono::nanoseconds duration, std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        // Only a stop request ends the wait early; spurious wake-ups wait on.
        wakeUp.wait_for(lock, stop, duration, [] { return false; });
        if (stop.stop_requested()) {
            throw CancellationError();
        }
    };
}

GlobalRequestCoordinator::RandomDelayFunction GlobalRequestCoordinator::defaultRandomDelayProvider() {
    struct Generator {
        std::mutex mutex;
        std::mt19937_64 engine{std::random_device{}()}; // guarded by mutex
    };
    // Shared because std::function copies its target and a mutex cannot be copied; all copies draw
    // from one engine.
    auto generator = std::make_shared<Generator>();
    return [generator](SecondsRange range) {
        if (!(range.upperBound > range.lowerBound)) {
            return range.lowerBound;
        }
        std::uniform_real_distribution<double> distribution(range.lowerBound, range.upperBound);
        const std::lock_guard lock(generator->mutex);
        // Keeps floating-point rounding from exceeding the upper bound.
        return std::min(distribution(generator->engine), range.upperBound);
    };
}

GlobalRequestCoordinator::MonotonicNowFunction GlobalRequestCoordinator::steadyNow() {
    return [] { return std::chrono::steady_clock::now(); };
}

} // namespace vellicor
