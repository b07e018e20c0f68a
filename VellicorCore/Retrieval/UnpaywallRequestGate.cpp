/*
 * Paces Unpaywall requests with three values under one mutex: the in-flight flag, the earliest
 * next start and the end of the cool-down. admit() polls until it can claim the flag and finish()
 * gives it back, so an admitted caller must reach finish() or later callers wait without end. A
 * 429 passed to finish() moves the cool-down end, which admit() then answers with an immediate
 * failure.
 */
#include "Retrieval/UnpaywallRequestGate.h"

#include "Platform/HttpRetryAfter.h"

#include <algorithm>
#include <cmath>

namespace vellicor {
namespace {

Date::duration intervalDuration(double seconds) {
    if (!(seconds > 0)) { // negative and NaN both mean "no spacing"
        return Date::duration::zero();
    }
    // The one-day cap also keeps a huge or infinite interval within the range of the cast.
    return std::chrono::duration_cast<Date::duration>(
        std::chrono::duration<double>(std::min(seconds, 86400.0)));
}

} // namespace

UnpaywallRequestGate::UnpaywallRequestGate(double minimumInterval, NowFunction now, SleepFunction sleep)
    : m_minimumInterval(minimumInterval)
    , m_now(std::move(now))
    , m_sleep(std::move(sleep)) {}

Date UnpaywallRequestGate::cooldownUntil() const {
    const std::lock_guard lock(m_mutex);
    return m_cooldownUntil;
}

void UnpaywallRequestGate::admit(const std::stop_token& stop) {
    for (;;) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        {
            const std::lock_guard lock(m_mutex);
            const Date now = m_now();
            if (m_cooldownUntil > now) {
                throw UnpaywallHTTPFailure(429, m_cooldownUntil, "Unpaywall 查询正在冷却，请稍后再试。");
            }
            if (!m_inFlight && m_nextStartAt <= now) {
                m_inFlight = true;
                // Counted from the start: with a 1 s interval, a request admitted at 10.0 s allows
                // the next at 11.0 s, or when it finishes if that is later.
                m_nextStartAt = now + intervalDuration(m_minimumInterval);
                return;
            }
        }
        // The lock's scope has ended here, so finish() can take the mutex while others wait.
        m_sleep(pollInterval, stop); // throws CancellationError when stopped
    }
}

void UnpaywallRequestGate::finish(const UnpaywallHTTPFailure* failure) noexcept {
    const std::lock_guard lock(m_mutex);
    if (failure && failure->statusCode() == 429) {
        const Date now = m_now();
        const Date floor = now + minimumCooldown;
        // However far ahead the server names, one answer stops lookups for a day at most.
        const Date ceiling = now + std::chrono::duration_cast<Date::duration>(HttpRetryAfter::maximumDelay);
        const Date requested = std::min(failure->retryAfterUntil().value_or(Date::min()), ceiling);
        // A "Retry-After" 10 s ahead gives 60 s, one of two hours gives two hours. Including the
        // old end means a new 429 never shortens a running cool-down.
        m_cooldownUntil = std::max({m_cooldownUntil, requested, floor});
    }
    m_inFlight = false;
}

} // namespace vellicor
