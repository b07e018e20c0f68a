#include "State/QtStateTimers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include <QEventLoop>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

TEST(QtStateTimersTest, ATimerRunsOnceUnlessItsHandleIsGoneAndMayDropItsOwnHandle) {
    QtStateTimers timers;
    QEventLoop loop;
    int cancelledRuns = 0;
    int runs = 0;
    std::unique_ptr<StateTimer> selfDropping;

    auto cancelled = timers.startSingleShot(0ms, [&] { ++cancelledRuns; });
    selfDropping = timers.startSingleShot(0ms, [&] {
        ++runs;
        selfDropping.reset();
    });
    cancelled.reset();
    // Started last, so it runs after the others would have.
    auto last = timers.startSingleShot(1ms, [&] { loop.quit(); });
    loop.exec();

    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(selfDropping, nullptr);
}

// A repeating wait written as a timer whose action starts the next one and
// drops its own handle in the same assignment, as the dashboard's progress
// refresh does: Qt reuses the fired timer's id for the next timer, which
// the old handle must not cancel.
TEST(QtStateTimersTest, ATimerStartedByTheActionOfTheOneItReplacesRuns) {
    QtStateTimers timers;
    QEventLoop loop;
    int runs = 0;
    std::unique_ptr<StateTimer> next;
    std::function<void()> tick = [&] {
        if (++runs == 3) {
            loop.quit();
            return;
        }
        next = timers.startSingleShot(0ms, tick);
    };
    next = timers.startSingleShot(0ms, tick);
    auto giveUp = timers.startSingleShot(5s, [&] { loop.quit(); });
    loop.exec();
    EXPECT_EQ(runs, 3);
}

TEST(QtStateTimersTest, HandlesMayOutliveTheTimers) {
    auto timers = std::make_unique<QtStateTimers>();
    int runs = 0;
    auto handle = timers->startSingleShot(0ms, [&] { ++runs; });
    timers.reset();
    handle.reset();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace vellicor
