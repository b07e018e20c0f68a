/*
 * Checks how a coordinator spaces and caps the operations passed to perform, separately for each
 * lane. Most tests inject a fake clock and fake sleep, so the delays asked for can be compared
 * exactly while no real time passes. The concurrency tests use real threads: one holder is parked
 * on a gate, the snapshot is polled until the next caller is counted as in flight or waiting, and
 * only then is the gate opened or a stop requested. That polling fixes the order of events, so it
 * must come before the assertions that depend on it.
 */
#include "Retrieval/GlobalRequestCoordinator.h"

#include "Platform/AppError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using Lane = GlobalRequestLane;

// A monotonic clock that moves only through the fake sleep (or a test), and a
// record of every sleep the coordinator asked for.
class FakePacing {
public:
    // The returned function keeps a pointer to this object, so the FakePacing must be declared
    // before the coordinator that uses it and outlive it. The lock is needed because callers on
    // several threads read the clock.
    GlobalRequestCoordinator::MonotonicNowFunction now() {
        return [this] {
            const std::lock_guard lock(m_mutex);
            return m_now;
        };
    }
    // Returns at once but moves the clock by the full duration, so the coordinator's next reading
    // sees the wait as served. The stop token is ignored, which makes this sleep unsuitable for
    // testing cancellation during a wait.
    GlobalRequestCoordinator::SleepFunction sleep() {
        return [this](std::chrono::nanoseconds duration, std::stop_token) {
            const std::lock_guard lock(m_mutex);
            m_sleeps.push_back(duration);
            m_now += duration;
        };
    }
    void advance(std::chrono::nanoseconds by) {
        const std::lock_guard lock(m_mutex);
        m_now += by;
    }
    std::vector<std::chrono::nanoseconds> sleeps() const {
        const std::lock_guard lock(m_mutex);
        return m_sleeps;
    }

private:
    mutable std::mutex m_mutex;
    GlobalRequestCoordinator::MonotonicTime m_now{std::chrono::hours(1000)};
    std::vector<std::chrono::nanoseconds> m_sleeps;
};

// The full-text arguments have defaults so that tests of the openAlex lane need to give only its
// cap and range.
GlobalRequestCoordinatorPolicies policies(int openAlexCap, SecondsRange openAlexRange, int fullTextCap = 4,
                                          SecondsRange fullTextRange = {1.0, 2.0}) {
    return {{openAlexCap, openAlexRange}, {fullTextCap, fullTextRange}};
}

// Spins (without sleeping) until the condition holds.
template <class Condition>
void waitUntil(Condition condition) {
    // There is no time limit: a condition that never becomes true hangs the test instead of
    // failing it.
    while (!condition()) {
        std::this_thread::yield();
    }
}

// An operation that holds its slot until the test lets it go.
struct Gate {
    // The future is made from the promise during initialization, so the promise has to stay
    // declared first. A gate can be opened only once, since a second set_value throws.
    std::promise<void> opened;
    std::shared_future<void> future = opened.get_future().share();
    void open() { opened.set_value(); }
};

TEST(GlobalRequestCoordinatorTest, NextStartWaitsForTheDrawnDelayAfterThePreviousStart) {
    FakePacing pacing;
    std::vector<SecondsRange> drawnFrom;
    GlobalRequestCoordinator coordinator(
        policies(1, {1.0, 2.0}), pacing.sleep(),
        [&](SecondsRange range) {
            drawnFrom.push_back(range);
            return 1.5;
        },
        pacing.now());

    EXPECT_EQ(coordinator.perform(Lane::openAlex, [] { return 1; }), 1);
    EXPECT_TRUE(pacing.sleeps().empty());
    EXPECT_EQ(coordinator.perform(Lane::openAlex, [] { return 2; }), 2);
    // The first start at 0 s drew 1.5 s, and the fake clock has not moved since, so the second
    // start sleeps the whole 1500 ms.
    EXPECT_EQ(pacing.sleeps(), (std::vector<std::chrono::nanoseconds>{1500ms}));

    // Spacing runs from start to start: a holder that works longer than the
    // delay leaves nothing to wait for.
    pacing.advance(1500ms);
    // The clock is now at 3 s, exactly when the third start is allowed, so it does not sleep. It
    // works until 6 s, while its own spacing ended at 4.5 s, so the fourth start does not wait
    // either.
    coordinator.perform(Lane::openAlex, [&] { pacing.advance(3s); });
    coordinator.perform(Lane::openAlex, [] {});
    EXPECT_EQ(pacing.sleeps().size(), 1u);
    // Four starts give four draws: every start draws a delay for its successor, even the last one,
    // which has none.
    EXPECT_EQ(drawnFrom, (std::vector<SecondsRange>(4, SecondsRange{1.0, 2.0})));
}

TEST(GlobalRequestCoordinatorTest, NegativeOrInvalidDrawnDelayAllowsTheNextStartAtOnce) {
    // NaN needs its own case because every ordered comparison with it is false, so a plain check
    // for values below zero would let it through.
    for (const double drawn : {-5.0, -0.0, std::nan("")}) {
        SCOPED_TRACE(drawn);
        FakePacing pacing;
        GlobalRequestCoordinator coordinator(
            policies(1, {1.0, 2.0}), pacing.sleep(), [=](SecondsRange) { return drawn; }, pacing.now());
        coordinator.perform(Lane::openAlex, [] {});
        coordinator.perform(Lane::openAlex, [] {});
        EXPECT_TRUE(pacing.sleeps().empty());
    }
}

TEST(GlobalRequestCoordinatorTest, DefaultRandomDelayStaysWithinItsClosedRange) {
    const auto draw = GlobalRequestCoordinator::defaultRandomDelayProvider();
    for (int i = 0; i < 2000; ++i) {
        const double value = draw({1.0, 2.0});
        ASSERT_GE(value, 1.0);
        ASSERT_LE(value, 2.0);
    }
    EXPECT_EQ(draw({0.0, 0.0}), 0.0);
    EXPECT_EQ(draw({1.25, 1.25}), 1.25);
}

TEST(GlobalRequestCoordinatorTest, CapBelowOneBehavesAsOne) {
    for (const int cap : {0, -3, 1}) {
        SCOPED_TRACE(cap);
        FakePacing pacing;
        GlobalRequestCoordinator coordinator(
            policies(cap, {0.0, 0.0}), pacing.sleep(), [](SecondsRange) { return 0.0; }, pacing.now());
        // Declared before the threads, so it is destroyed after their destructors have joined
        // them.
        Gate gate;
        std::jthread first([&] { coordinator.perform(Lane::openAlex, [&] { gate.future.wait(); }); });
        // The first caller must hold the slot before the second thread exists, or the second could
        // get in first.
        waitUntil([&] { return coordinator.snapshot(Lane::openAlex).inFlight == 1; });

        std::atomic<bool> secondRan = false;
        std::jthread second([&] { coordinator.perform(Lane::openAlex, [&] { secondRan = true; }); });
        // Seeing the second caller in the queue shows that it is held back by the cap, and not
        // merely that its thread has yet to run.
        waitUntil([&] { return coordinator.snapshot(Lane::openAlex).waitingForSlot == 1; });
        EXPECT_FALSE(secondRan);
        EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 1);

        gate.open();
        first.join();
        second.join();
        EXPECT_TRUE(secondRan);
        EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 0);
    }
}

TEST(GlobalRequestCoordinatorTest, FullTextLaneAdmitsFourHoldersAndAFifthWaitsForARelease) {
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(
        GlobalRequestCoordinatorPolicies::live(), pacing.sleep(), [](SecondsRange) { return 1.0; },
        pacing.now());
    // Sized once and never grown, because the holder threads refer to its elements.
    std::vector<Gate> gates(5);
    std::vector<std::jthread> holders;
    for (int i = 0; i < 4; ++i) {
        holders.emplace_back(
            [&, i] { coordinator.perform(Lane::fullText, [&] { gates[i].future.wait(); }); });
        // Admitting the holders one at a time makes the starts fall at 0, 1, 2 and 3 s, which
        // gives exactly three sleeps of 1 s.
        waitUntil([&] { return coordinator.snapshot(Lane::fullText).inFlight == i + 1; });
    }
    // Each start after the first waited out the previous start's spacing.
    EXPECT_EQ(pacing.sleeps(), (std::vector<std::chrono::nanoseconds>(3, 1s)));

    std::atomic<bool> fifthRan = false;
    holders.emplace_back([&] {
        coordinator.perform(Lane::fullText, [&] {
            fifthRan = true;
            gates[4].future.wait();
        });
    });
    waitUntil([&] { return coordinator.snapshot(Lane::fullText).waitingForSlot == 1; });
    EXPECT_FALSE(fifthRan);

    pacing.advance(10s); // the spacing has long passed: only the cap holds the fifth back
    gates[2].open();
    waitUntil([&] { return fifthRan.load(); });
    // One holder left and the fifth took its place, so the count is back at four.
    EXPECT_EQ(coordinator.snapshot(Lane::fullText).inFlight, 4);
    EXPECT_EQ(pacing.sleeps().size(), 3u);

    // Gate 2 is left out because it is already open.
    for (const int i : {0, 1, 3, 4}) {
        gates[i].open();
    }
    // Destroying the threads joins them, so every perform call has returned before the count is
    // read.
    holders.clear();
    EXPECT_EQ(coordinator.snapshot(Lane::fullText).inFlight, 0);
}

TEST(GlobalRequestCoordinatorTest, ReleasedCapStillRespectsTheSpacing) {
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(
        policies(1, {1.0, 2.0}), pacing.sleep(), [](SecondsRange) { return 2.0; }, pacing.now());
    Gate gate;
    std::jthread first([&] { coordinator.perform(Lane::openAlex, [&] { gate.future.wait(); }); });
    waitUntil([&] { return coordinator.snapshot(Lane::openAlex).inFlight == 1; });
    std::jthread second([&] { coordinator.perform(Lane::openAlex, [] {}); });
    waitUntil([&] { return coordinator.snapshot(Lane::openAlex).waitingForSlot == 1; });

    // The clock has to move before the gate opens. The first start at 0 s blocks the next until 2
    // s, so a release at 0.5 s leaves 1.5 s to sleep; opening first could let the second caller
    // sleep the full 2 s.
    pacing.advance(500ms);
    gate.open();
    first.join();
    second.join();
    EXPECT_EQ(pacing.sleeps(), (std::vector<std::chrono::nanoseconds>{1500ms}));
}

TEST(GlobalRequestCoordinatorTest, CancellingACallerWaitingForASlotTakesNothing) {
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(
        policies(1, {0.0, 0.0}), pacing.sleep(), [](SecondsRange) { return 0.0; }, pacing.now());
    Gate gate;
    std::jthread holder([&] { coordinator.perform(Lane::openAlex, [&] { gate.future.wait(); }); });
    waitUntil([&] { return coordinator.snapshot(Lane::openAlex).inFlight == 1; });

    std::atomic<bool> waiterRan = false;
    // Carries the outcome to the test thread, where get() blocks until the waiter has left
    // perform.
    std::promise<bool> cancelled;
    std::jthread waiter([&](std::stop_token stop) {
        try {
            coordinator.perform(
                Lane::openAlex, [&] { waiterRan = true; }, stop);
            cancelled.set_value(false);
        } catch (const CancellationError&) {
            cancelled.set_value(true);
        }
    });
    waitUntil([&] { return coordinator.snapshot(Lane::openAlex).waitingForSlot == 1; });
    waiter.request_stop();
    EXPECT_TRUE(cancelled.get_future().get());
    EXPECT_FALSE(waiterRan);
    EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 1);
    EXPECT_EQ(coordinator.snapshot(Lane::openAlex).waitingForSlot, 0);

    gate.open();
    holder.join();
    EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 0);
}

TEST(GlobalRequestCoordinatorTest, CancellingACallerWaitingOutTheSpacingTakesNothing) {
    // The real sleep with an hour of spacing: only the stop request can end it.
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(
        policies(1, {3600.0, 3600.0}), GlobalRequestCoordinator::defaultSleep(),
        [](SecondsRange range) { return range.lowerBound; }, pacing.now());
    coordinator.perform(Lane::openAlex, [] {});
    // Taken after the first operation has finished, so comparing whole snapshots shows that the
    // cancelled call left nothing behind.
    const auto before = coordinator.snapshot(Lane::openAlex);

    std::stop_source stop;
    std::atomic<bool> ran = false;
    auto result = std::async(std::launch::async, [&] {
        coordinator.perform(
            Lane::openAlex, [&] { ran = true; }, stop.get_token());
    });
    // The stop may arrive before the other thread has even entered perform, or while it waits.
    // Both must end in CancellationError without running the operation.
    stop.request_stop();
    EXPECT_THROW(result.get(), CancellationError);
    EXPECT_FALSE(ran);
    EXPECT_EQ(coordinator.snapshot(Lane::openAlex), before);
}

TEST(GlobalRequestCoordinatorTest, AFailingOperationGivesItsSlotBack) {
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(
        policies(1, {0.0, 0.0}), pacing.sleep(), [](SecondsRange) { return 0.0; }, pacing.now());
    EXPECT_THROW(coordinator.perform(Lane::openAlex, []() -> int { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 0);
    // With a cap of one, a slot kept by the failed operation would block this call forever.
    EXPECT_EQ(coordinator.perform(Lane::openAlex, [] { return 7; }), 7);
}

TEST(GlobalRequestCoordinatorTest, FullTextHolderMayTakeAnOpenAlexSlot) {
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(
        policies(1, {1.0, 1.0}, 1, {1.0, 1.0}), pacing.sleep(),
        [](SecondsRange range) { return range.lowerBound; }, pacing.now());
    // The lanes are independent: a busy openAlex lane does not hold up a fullText start.
    Gate openAlexGate;
    std::jthread openAlexHolder(
        [&] { coordinator.perform(Lane::openAlex, [&] { openAlexGate.future.wait(); }); });
    waitUntil([&] { return coordinator.snapshot(Lane::openAlex).inFlight == 1; });

    std::jthread fullTextHolder([&] {
        coordinator.perform(Lane::fullText, [&] {
            EXPECT_EQ(coordinator.snapshot(Lane::fullText).inFlight, 1);
            // Inside its full-text slot the resolver asks OpenAlex.
            coordinator.perform(Lane::openAlex, [&] {
                EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 1);
                EXPECT_EQ(coordinator.snapshot(Lane::fullText).inFlight, 1);
            });
        });
    });
    // The openAlex request is made from inside the full-text operation, so seeing it queued proves
    // that the full-text start got through while the other lane was full.
    waitUntil([&] { return coordinator.snapshot(Lane::openAlex).waitingForSlot == 1; });
    EXPECT_EQ(coordinator.snapshot(Lane::fullText).inFlight, 1);
    openAlexGate.open();
    openAlexHolder.join();
    fullTextHolder.join();
    EXPECT_EQ(coordinator.snapshot(Lane::fullText).inFlight, 0);
    EXPECT_EQ(coordinator.snapshot(Lane::openAlex).inFlight, 0);
}

TEST(GlobalRequestCoordinatorTest, UnthrottledLanesNeverWait) {
    FakePacing pacing;
    GlobalRequestCoordinator coordinator(GlobalRequestCoordinatorPolicies::unthrottled(), pacing.sleep(),
                                         GlobalRequestCoordinator::defaultRandomDelayProvider(),
                                         pacing.now());
    // Nested holders on one thread: a wait would never end.
    std::function<int(int)> nest = [&](int depth) {
        // Each level keeps its slot while the next one runs, so at depth 0 the innermost call sees
        // all 50 outer slots in flight.
        return depth == 0 ? coordinator.snapshot(Lane::openAlex).inFlight
                          : coordinator.perform(Lane::openAlex, [&] { return nest(depth - 1); });
    };
    EXPECT_EQ(nest(50), 50);
    EXPECT_TRUE(pacing.sleeps().empty());
    EXPECT_EQ(GlobalRequestCoordinatorPolicies::unthrottled().openAlex.maxConcurrent, 1000);
}

TEST(GlobalRequestCoordinatorTest, LivePoliciesPaceOneOpenAlexRequestAndFourResolutions) {
    const auto live = GlobalRequestCoordinatorPolicies::live();
    // The test with four holders and a waiting fifth runs on these live values, so a changed
    // full-text cap breaks it too.
    EXPECT_EQ(live.openAlex, (GlobalRequestLanePolicy{1, {1.0, 2.0}}));
    EXPECT_EQ(live.fullText, (GlobalRequestLanePolicy{4, {1.0, 2.0}}));
}

} // namespace
} // namespace vellicor
