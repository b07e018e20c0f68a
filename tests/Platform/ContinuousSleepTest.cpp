#include "Platform/ContinuousSleep.h"

#include "Platform/AppError.h"

#include <gtest/gtest.h>

#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

TEST(ContinuousSleepTest, NothingToWaitReturnsAndAStopEndsTheWaitWithCancellation) {
    continuousSleep(0ns, {});
    continuousSleep(-5s, {});

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(continuousSleep(1h, stopped.get_token()), CancellationError);

    // A stop that comes while the wait runs ends it too.
    std::stop_source source;
    std::jthread stopper([&] { source.request_stop(); });
    EXPECT_THROW(continuousSleep(24h, source.get_token()), CancellationError);
}

} // namespace
} // namespace vellicor
