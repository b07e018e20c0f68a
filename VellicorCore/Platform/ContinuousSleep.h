#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace vellicor {

// Waits `duration` on the clock that keeps counting while the computer is
// suspended (CLOCK_BOOTTIME), so a three-minute wait ends three minutes of
// real time later even across a suspend. Throws CancellationError as soon as
// `stop` is triggered (also when it already was). Any thread.
void continuousSleep(std::chrono::nanoseconds duration, std::stop_token stop);

// A pause as the services take it injected: blocks for the duration and
// throws CancellationError as soon as `stop` is triggered. Tests pass one
// that returns at once or records the waits.
using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

// continuousSleep as a SleepFunction: the real pause of every service.
SleepFunction continuousSleepFunction();

} // namespace vellicor
