#include "Platform/ContinuousSleep.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <time.h>

namespace vellicor {

namespace {

std::chrono::nanoseconds bootTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

void continuousSleep(std::chrono::nanoseconds duration, std::stop_token stop) {
    using namespace std::chrono_literals;
    // The waits below run on the monotonic clock, which stands still during
    // a suspend; short steps re-read the boot-time clock so a suspend
    // shortens the remaining wait by the time it lasted.
    constexpr std::chrono::nanoseconds step = 1s;
    const auto deadline = bootTimeNow() + duration;
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    while (true) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        const auto remaining = deadline - bootTimeNow();
        if (remaining <= 0ns) {
            return;
        }
        wakeUp.wait_for(lock, stop, std::min(remaining, step), [] { return false; });
    }
}

SleepFunction continuousSleepFunction() {
    return [](std::chrono::nanoseconds duration, std::stop_token stop) {
        continuousSleep(duration, std::move(stop));
    };
}

} // namespace vellicor
