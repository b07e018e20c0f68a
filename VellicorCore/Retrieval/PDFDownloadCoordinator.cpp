/*
 * Paces downloads through two counts and a per-host earliest start time, all guarded by one mutex.
 * acquire() polls until the host is idle, a global slot is free and the cool-down is over, then
 * takes both slots in the same locked step as the check. release() gives them back and pushes the
 * start times of the listed hosts forward, which waiting callers notice at their next check. Each
 * acquire() that returns for a non-blank host needs one matching release().
 */
#include "Retrieval/PDFDownloadCoordinator.h"

#include "Platform/AppError.h"
#include "Platform/URLComponents.h"

#include <algorithm>
#include <chrono>

namespace vellicor {
namespace {

// Draws come from an injected function; bound them so a broken provider
// cannot overflow the clock arithmetic.
constexpr double longestCooldownSeconds = 7.0 * 24 * 3600;

std::chrono::steady_clock::duration cooldownDuration(double seconds) {
    if (!(seconds > 0)) { // negative and NaN draws count as 0
        return std::chrono::steady_clock::duration::zero();
    }
    // The cap applies while the value is still a double, so even an infinite draw becomes 604800
    // seconds before the conversion to clock ticks.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::min(seconds, longestCooldownSeconds)));
}

// The wait until a wall-clock instant, bounded like a draw. Measured roughly
// first, so instants far apart cannot overflow the exact subtraction.
std::chrono::steady_clock::duration waitForWallInstant(Date until, Date wallNow) {
    if (until <= wallNow) {
        return std::chrono::steady_clock::duration::zero();
    }
    const double roughSeconds = std::chrono::duration<double>(until.time_since_epoch()).count() -
                                std::chrono::duration<double>(wallNow.time_since_epoch()).count();
    if (roughSeconds >= longestCooldownSeconds) {
        return cooldownDuration(longestCooldownSeconds);
    }
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(until - wallNow);
}

} // namespace

PDFDownloadCoordinator::PDFDownloadCoordinator(PDFDownloadCoordinatorPolicy policy, SleepFunction sleep,
                                               MonotonicNowFunction nowProvider,
                                               RandomDelayFunction randomDelayProvider, NowFunction wallNow)
    : m_policy(policy)
    , m_sleep(std::move(sleep))
    , m_now(std::move(nowProvider))
    , m_randomDelayProvider(std::move(randomDelayProvider))
    , m_wallNow(std::move(wallNow)) {}

void PDFDownloadCoordinator::acquire(const std::string& host, std::stop_token stop) {
    const std::string key = hostKey(host);
    if (key.empty()) {
        return;
    }
    // With a cap of 0 the slot test below could not succeed and every caller would wait until
    // stopped.
    const int cap = std::max(m_policy.maxConcurrentDownloads, 1);
    const std::chrono::nanoseconds poll(m_policy.pollIntervalNanoseconds);
    for (;;) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        std::chrono::nanoseconds wait = poll;
        {
            const std::lock_guard lock(m_mutex);
            const MonotonicTime now = m_now();
            const auto found = m_hostStates.find(key);
            // A copy, with defaults for an unknown host, so that merely checking adds no entry to
            // the map.
            const HostState state = found == m_hostStates.end() ? HostState{} : found->second;
            const bool free = state.inFlight == 0 && m_globalInFlight < cap;
            const bool cooledDown = !state.nextAllowedStartAt || *state.nextAllowedStartAt <= now;
            if (free && cooledDown) {
                ++m_globalInFlight;
                HostState& stored = m_hostStates[key];
                stored.inFlight = 1;
                return;
            }
            // A caller held up by a busy slot sleeps one poll interval, as nobody wakes it. One
            // held up by a cool-down sleeps through the remainder, but at least one interval: with
            // a 100 ms poll, 90 s left means 90 s and 20 ms left means 100 ms.
            if (!cooledDown) {
                wait = std::max(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(*state.nextAllowedStartAt - now),
                    poll);
            }
        }
        // The lock is already released here, so other callers can release meanwhile. The loop then
        // checks everything again, because another waiter may have taken the slot or a release may
        // have lengthened the cool-down.
        m_sleep(wait, stop); // throws CancellationError when stopped; nothing is held
    }
}

// The acquired host cools down only if it is also in cooldownHosts. The injected clocks and delay
// function run under m_mutex, so they must not call back into this object, and noexcept means they
// must not throw.
void PDFDownloadCoordinator::release(const std::string& acquiredHost,
                                     const std::set<std::string>& cooldownHosts, bool highRiskManualCooldown,
                                     std::optional<Date> minimumWaitUntil) noexcept {
    const std::lock_guard lock(m_mutex);
    const std::string acquired = hostKey(acquiredHost);
    // acquire() takes no slot for a blank host, so there is none to give back.
    if (!acquired.empty()) {
        HostState& state = m_hostStates[acquired];
        state.inFlight = std::max(state.inFlight - 1, 0);
        m_globalInFlight = std::max(m_globalInFlight - 1, 0);
    }

    const SecondsRange range =
        highRiskManualCooldown ? m_policy.highRiskManualCooldownRange : m_policy.regularCooldownRange;
    const MonotonicTime now = m_now();
    // One draw serves all listed hosts, so they share the same next start.
    MonotonicTime nextStart = now + cooldownDuration(m_randomDelayProvider(range));
    if (minimumWaitUntil) {
        // The later of the two wins: a draw of 120 s with an instant 300 s ahead gives 300 s.
        // Converting to a wait first keeps the stored time on the monotonic clock.
        nextStart = std::max(nextStart, now + waitForWallInstant(*minimumWaitUntil, m_wallNow()));
    }
    for (const auto& host : cooldownHosts) {
        const std::string key = hostKey(host);
        if (key.empty()) {
            continue;
        }
        HostState& state = m_hostStates[key];
        // A host already barred for another 1500 s keeps that time when this release would give
        // only 120 s.
        if (!state.nextAllowedStartAt || *state.nextAllowedStartAt < nextStart) {
            state.nextAllowedStartAt = nextStart;
        }
    }
}

PDFDownloadCoordinator::HostSnapshot PDFDownloadCoordinator::hostSnapshot(const std::string& host) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_hostStates.find(hostKey(host));
    if (found == m_hostStates.end()) {
        return {};
    }
    return {found->second.inFlight, found->second.nextAllowedStartAt};
}

int PDFDownloadCoordinator::globalInFlight() const {
    const std::lock_guard lock(m_mutex);
    return m_globalInFlight;
}

} // namespace vellicor
