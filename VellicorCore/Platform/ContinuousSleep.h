#pragma once

#include <chrono>
#include <stop_token>

namespace vellicor {

// Waits `duration` on the clock that keeps counting while the computer is
// suspended (CLOCK_BOOTTIME), so a three-minute wait ends three minutes of
// real time later even across a suspend. Throws CancellationError as soon as
// `stop` is triggered (also when it already was). Any thread.
void continuousSleep(std::chrono::nanoseconds duration, std::stop_token stop);

} // namespace vellicor
