/*
 * Hands out start slots by arithmetic on one stored time. Under the lock, acquire takes the latest
 * of the clock, the next free slot and the caller's earliest start, and moves the free slot one
 * interval past it; the wait follows after the lock is released. With a 3 s interval, three calls
 * at time 0 get slots 0, 3 and 6 s and wait 0, 3000 and 6000 ms.
 */
#include "LLM/LLMDispatchScheduler.h"

#include "Platform/AppError.h"
#include "Platform/ContinuousSleep.h"

#include <cmath>

namespace vellicor {

namespace {

// The run engine always asks for 3 s; anything beyond a day is a broken
// policy, not a pace.
constexpr std::chrono::hours longestDispatchInterval{24};

Date::duration dispatchInterval(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) {
        return Date::duration::zero();
    }
    const std::chrono::duration<double> wanted(seconds);
    // Compared as floating-point seconds before the cast, because a huge value would overflow the
    // clock's integer ticks.
    if (wanted >= longestDispatchInterval) {
        return std::chrono::duration_cast<Date::duration>(longestDispatchInterval);
    }
    return std::chrono::duration_cast<Date::duration>(wanted);
}

// Milliseconds of a non-negative wait, rounded to the nearest, halves up
// (away from zero), without overflowing near the clock's end.
std::int64_t roundedMilliseconds(Date::duration wait) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    const std::int64_t whole = nanoseconds / 1'000'000;
    // 1,499,999 ns gives 1 ms and 1,500,000 ns gives 2 ms.
    return nanoseconds % 1'000'000 >= 500'000 ? whole + 1 : whole;
}

} // namespace

LLMDispatchScheduler::LLMDispatchScheduler(const LLMExecutionPolicy& policy, NowFunction now,
                                           SleepFunction sleep)
    : m_interval(dispatchInterval(policy.dispatchIntervalSeconds))
    , m_now(std::move(now))
    , m_sleep(std::move(sleep)) {}

LLMDispatchLease LLMDispatchScheduler::acquire(std::optional<Date> notBefore, std::stop_token stop) {
    Date scheduledAt;
    std::int64_t waitMS = 0;
    {
        const std::lock_guard lock(m_mutex);
        const Date now = m_now();
        scheduledAt = now;
        if (m_nextDispatchAt && *m_nextDispatchAt > scheduledAt) {
            scheduledAt = *m_nextDispatchAt;
        }
        if (notBefore && *notBefore > scheduledAt) {
            scheduledAt = *notBefore;
        }
        // Subtracting from the maximum avoids the overflow that adding could cause. Throwing
        // before the assignment below means a rejected call uses up no slot.
        if (scheduledAt > Date::max() - m_interval) {
            throw AppError::llm("模型请求的预定开始时间超出范围。");
        }
        m_nextDispatchAt = scheduledAt + m_interval;
        waitMS = roundedMilliseconds(scheduledAt - now);
    }
    // A wait under half a millisecond rounds to 0 and is skipped.
    if (waitMS <= 0) {
        return LLMDispatchLease{scheduledAt, m_now(), 0};
    }
    m_sleep(std::chrono::milliseconds(waitMS), std::move(stop));
    return LLMDispatchLease{scheduledAt, m_now(), waitMS};
}

LLMDispatchScheduler::SleepFunction LLMDispatchScheduler::defaultSleep() {
    return [](std::chrono::nanoseconds duration, std::stop_token stop) {
        continuousSleep(duration, std::move(stop));
    };
}

} // namespace vellicor
