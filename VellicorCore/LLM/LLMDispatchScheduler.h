#pragma once

#include "Domain/LLMExecutionPolicy.h"
#include "LLM/LLMDispatchLease.h"
#include "Platform/Clock.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace vellicor {

// Spaces the starts of every model request of one digest run: whatever
// paper, route or provider a request belongs to, consecutive slots lie the
// policy's dispatch interval apart (3.0 s in every run), and a caller may
// name an earliest start, which moves every later slot behind it. Only
// starts are limited: a request still running does not hold back the next
// slot. One scheduler per run, shared by all its jobs; thread-safe. The
// mutex guards only the next free slot and is never held while a caller
// waits, so concurrent callers get distinct, consecutive slots in the order
// in which they entered.
class LLMDispatchScheduler {
public:
    // Blocks for the duration; throws CancellationError as soon as `stop` is
    // triggered (also when it already was).
    using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

    // A negative or non-finite dispatch interval counts as none. The real
    // sleep counts time spent in suspend, like the clock it waits for.
    explicit LLMDispatchScheduler(const LLMExecutionPolicy& policy, NowFunction now = systemNow(),
                                  SleepFunction sleep = defaultSleep());
    LLMDispatchScheduler(const LLMDispatchScheduler&) = delete;
    LLMDispatchScheduler& operator=(const LLMDispatchScheduler&) = delete;

    // Takes the next slot (no earlier than `notBefore`, when given) and waits
    // until it begins. The slot is taken before the wait, so it stays used
    // when the wait is interrupted. A caller that need not wait gets its
    // lease even when `stop` was triggered. Throws CancellationError when
    // stopped during the wait, and AppError::llm when the slot lies beyond
    // what the clock can hold (only an absurd `notBefore` gets there).
    // Blocks for the wait.
    LLMDispatchLease acquire(std::optional<Date> notBefore = std::nullopt, std::stop_token stop = {});

    // A sleep that wakes early when stopped, on the clock that keeps
    // counting during suspend.
    static SleepFunction defaultSleep();

private:
    const Date::duration m_interval;
    const NowFunction m_now;
    const SleepFunction m_sleep;

    std::mutex m_mutex;
    // Absent means the distant past: the first request starts at once.
    std::optional<Date> m_nextDispatchAt; // guarded by m_mutex; only moves forward
};

} // namespace vellicor
