#pragma once

#include "Platform/Clock.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/PDFDownloadCoordinatorPolicy.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

namespace vellicor {

// Paces publisher PDF downloads in the running process: at most
// `maxConcurrentDownloads` at once over all hosts, one at a time per host,
// and after each download a random cool-down before the hosts it touched may
// be asked again. Cool-downs run on the monotonic clock, like the request
// lanes, so a wall-clock jump neither stretches nor skips them. Hosts compare
// trimmed and lower-cased. Thread-safe: each check-and-take and each release
// happens under one lock; waiting callers poll (no queue, no fairness).
// Nothing is stored: a restart forgets it all.
class PDFDownloadCoordinator {
public:
    using SleepFunction = GlobalRequestCoordinator::SleepFunction;
    using RandomDelayFunction = GlobalRequestCoordinator::RandomDelayFunction;
    using MonotonicTime = GlobalRequestCoordinator::MonotonicTime;
    using MonotonicNowFunction = GlobalRequestCoordinator::MonotonicNowFunction;

    // `wallNow` only turns a release's `minimumWaitUntil` (a wall-clock
    // instant named by a server or the stored host record) into a wait.
    explicit PDFDownloadCoordinator(
        PDFDownloadCoordinatorPolicy policy, SleepFunction sleep = GlobalRequestCoordinator::defaultSleep(),
        MonotonicNowFunction nowProvider = GlobalRequestCoordinator::steadyNow(),
        RandomDelayFunction randomDelayProvider = GlobalRequestCoordinator::defaultRandomDelayProvider(),
        NowFunction wallNow = systemNow());
    PDFDownloadCoordinator(const PDFDownloadCoordinator&) = delete;
    PDFDownloadCoordinator& operator=(const PDFDownloadCoordinator&) = delete;

    // Blocks until the caller holds a global slot and the host's slot and the
    // host's cool-down has passed. A blank host returns at once holding
    // nothing. Throws CancellationError when `stop` is triggered while
    // waiting, holding nothing.
    void acquire(const std::string& host, std::stop_token stop = {});

    // Gives back the slots acquire(acquiredHost) took (none for a blank
    // host) and cools the listed hosts down: none is started again before
    // now + a random draw from the regular (or, with `highRiskManualCooldown`,
    // the high-risk manual) range, nor before `minimumWaitUntil`. A cool-down
    // never moves a host's next start earlier.
    void release(const std::string& acquiredHost, const std::set<std::string>& cooldownHosts,
                 bool highRiskManualCooldown, std::optional<Date> minimumWaitUntil) noexcept;

    // What the coordinator holds right now, for diagnostics and tests.
    struct HostSnapshot {
        int inFlight = 0;
        std::optional<MonotonicTime> nextAllowedStartAt; // absent: no cool-down recorded

        bool operator==(const HostSnapshot&) const = default;
    };
    HostSnapshot hostSnapshot(const std::string& host) const;
    int globalInFlight() const;

private:
    struct HostState {
        int inFlight = 0;
        std::optional<MonotonicTime> nextAllowedStartAt; // absent means the distant past
    };

    const PDFDownloadCoordinatorPolicy m_policy;
    const SleepFunction m_sleep;
    const MonotonicNowFunction m_now;
    const RandomDelayFunction m_randomDelayProvider;
    const NowFunction m_wallNow;

    mutable std::mutex m_mutex;
    int m_globalInFlight = 0;                      // guarded by m_mutex
    std::map<std::string, HostState> m_hostStates; // guarded by m_mutex
};

} // namespace vellicor
