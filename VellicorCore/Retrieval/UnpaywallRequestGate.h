#pragma once

#include "Platform/Clock.h"
#include "Retrieval/GlobalRequestCoordinator.h"
#include "Retrieval/UnpaywallHTTPFailure.h"

#include <chrono>
#include <mutex>
#include <stop_token>
#include <type_traits>

namespace vellicor {

// Admits one Unpaywall request at a time, starts them at least
// `minimumInterval` apart (start to start, whatever the outcome), and refuses
// every request while a cool-down runs after Unpaywall answered 429.
// Thread-safe; a waiting caller blocks, polling every 100 ms, and waiters are
// not queued. The lock is never held while the operation runs.
class UnpaywallRequestGate {
public:
    using SleepFunction = GlobalRequestCoordinator::SleepFunction;

    static constexpr std::chrono::milliseconds pollInterval{100};
    // The shortest cool-down after a 429, whatever its "Retry-After" says.
    static constexpr std::chrono::seconds minimumCooldown{60};

    explicit UnpaywallRequestGate(double minimumInterval, NowFunction now = systemNow(),
                                  SleepFunction sleep = GlobalRequestCoordinator::defaultSleep());
    UnpaywallRequestGate(const UnpaywallRequestGate&) = delete;
    UnpaywallRequestGate& operator=(const UnpaywallRequestGate&) = delete;

    // Waits for admission, runs `operation` and returns its result or passes
    // its exception on. Throws CancellationError when `stop` is triggered
    // before admission, and UnpaywallHTTPFailure 429 "Unpaywall 查询正在冷却，
    // 请稍后再试。" at once during a cool-down (the operation does not run).
    // An operation failing with UnpaywallHTTPFailure 429 starts or extends the
    // cool-down: until its "Retry-After" time, but at least 60 s and at most
    // a day (HttpRetryAfter::maximumDelay) from then.
    template <class Operation>
    std::invoke_result_t<Operation&> perform(Operation&& operation, std::stop_token stop = {}) {
        admit(stop);
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Operation&>>) {
                operation();
                finish(nullptr);
            } else {
                auto result = operation();
                finish(nullptr);
                return result;
            }
        } catch (const UnpaywallHTTPFailure& failure) {
            finish(&failure);
            throw;
        } catch (...) {
            finish(nullptr);
            throw;
        }
    }

    double minimumInterval() const { return m_minimumInterval; }
    // The end of the current cool-down (in the past when there is none).
    Date cooldownUntil() const;

private:
    void admit(const std::stop_token& stop);
    void finish(const UnpaywallHTTPFailure* failure) noexcept;

    const double m_minimumInterval;
    const NowFunction m_now;
    const SleepFunction m_sleep;

    mutable std::mutex m_mutex;
    bool m_inFlight = false;            // guarded by m_mutex
    Date m_nextStartAt = Date::min();   // guarded by m_mutex
    Date m_cooldownUntil = Date::min(); // guarded by m_mutex
};

} // namespace vellicor
