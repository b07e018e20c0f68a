/*
 * Checks how UnpaywallRequestGate admits operations: one at a time, with starts a set interval
 * apart, and none during a cool-down after a 429 failure. Each operation is passed to perform,
 * which waits for its turn, runs it and hands its value or exception back to the caller. A fake
 * clock and a fake sleep that advances it stand in for real time, so the tests can compare exact
 * start times.
 */
#include "Retrieval/UnpaywallRequestGate.h"

#include "Platform/Timestamp.h"

#include "Support/FakeSleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

class UnpaywallRequestGateTest : public ::testing::Test {
protected:
    // Declared first because both the sleep and the gate are built from it.
    test::FakeClock m_clock;
    test::FakeSleep m_sleep{m_clock};
    UnpaywallRequestGate m_gate{1.0, m_clock.function(), m_sleep.function()};

    // Runs one operation that notes when it was admitted.
    Date admittedAt() {
        // The clock is read inside the operation, after any waiting, so the value is the start
        // time and not the time of the call.
        return m_gate.perform([&] { return m_clock.now(); });
    }
};

TEST_F(UnpaywallRequestGateTest, StartsAreAtLeastTheIntervalApartWhateverTheOutcome) {
    const Date first = admittedAt();
    EXPECT_TRUE(m_sleep.waits().empty());
    m_clock.advance(300ms);
    // Called at +0.3 s, this waits seven polls of 100 ms and starts at +1 s. Its exception passes
    // through, but the start still counts.
    EXPECT_THROW(m_gate.perform([]() -> int { throw std::runtime_error("failed"); }), std::runtime_error);
    const Date third = admittedAt();
    // The failed one was admitted at +1 s, so the third waits until +2 s, polling every 100 ms.
    EXPECT_EQ(third - first, 2s);
    for (const auto wait : m_sleep.waits()) {
        EXPECT_EQ(wait, 100ms);
    }
}

TEST_F(UnpaywallRequestGateTest, CooldownAfter429RefusesAtOnceUntilItEnds) {
    const Date start = m_clock.now();
    const auto tooMany = [&]() -> int {
        throw UnpaywallHTTPFailure(429, start + 120s, "Unpaywall 请求失败（429）：");
    };
    EXPECT_THROW(m_gate.perform(tooMany), UnpaywallHTTPFailure);
    EXPECT_EQ(m_gate.cooldownUntil(), start + 120s);

    // At 119 of 120 seconds the interval has long passed, so only the cool-down can refuse the
    // call.
    m_clock.advance(119s);
    bool ran = false;
    try {
        m_gate.perform([&] { ran = true; });
        ADD_FAILURE() << "admitted during the cool-down";
    } catch (const UnpaywallHTTPFailure& failure) {
        EXPECT_EQ(failure.statusCode(), 429);
        EXPECT_EQ(failure.retryAfterUntil(), start + 120s);
        EXPECT_EQ(failure.message(), "Unpaywall 查询正在冷却，请稍后再试。");
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(m_sleep.waits().empty());            // refused without waiting
    EXPECT_EQ(m_gate.cooldownUntil(), start + 120s); // the refusal does not extend it

    // The end itself is no longer part of the cool-down: a call at exactly +120 s is admitted
    // without waiting.
    m_clock.advance(1s);
    EXPECT_EQ(admittedAt(), start + 120s);
}

TEST_F(UnpaywallRequestGateTest, CooldownLastsAtLeastAMinute) {
    const struct {
        const char* name;
        std::optional<std::chrono::seconds> retryAfter;
    } cases[] = {{"none", std::nullopt}, {"5 s", 5s}, {"in the past", -5s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new gate for each case keeps the cool-down of the one before from refusing the
        // operation.
        UnpaywallRequestGate gate{1.0, m_clock.function(), m_sleep.function()};
        const Date now = m_clock.now();
        const std::optional<Date> until =
            c.retryAfter ? std::optional<Date>(now + *c.retryAfter) : std::nullopt;
        EXPECT_THROW(gate.perform([&]() -> int { throw UnpaywallHTTPFailure(429, until, "x"); }),
                     UnpaywallHTTPFailure);
        // A time that is missing, too near or already past is raised to the same minimum of 60
        // seconds.
        EXPECT_EQ(gate.cooldownUntil(), now + 60s);
    }
}

TEST_F(UnpaywallRequestGateTest, FarFutureRetryAfterCoolsDownForADayAtMost) {
    const Date now = m_clock.now();
    // However the failure was made, a date centuries ahead stops lookups for a day.
    EXPECT_THROW(m_gate.perform([&]() -> int {
        throw UnpaywallHTTPFailure(429, parseTimestamp("2260-01-01T00:00:00.000Z"), "x");
    }),
                 UnpaywallHTTPFailure);
    EXPECT_EQ(m_gate.cooldownUntil(), now + 24h);
    m_clock.advance(24h);
    EXPECT_EQ(admittedAt(), now + 24h);
}

TEST_F(UnpaywallRequestGateTest, OtherFailuresSetNoCooldown) {
    EXPECT_THROW(m_gate.perform([]() -> int { throw UnpaywallHTTPFailure(503, std::nullopt, "x"); }),
                 UnpaywallHTTPFailure);
    // The cool-down end starts out in the past, and a 503 does not move it.
    EXPECT_LT(m_gate.cooldownUntil(), m_clock.now());
    EXPECT_NO_THROW(admittedAt());
}

TEST_F(UnpaywallRequestGateTest, StoppedWaiterIsCancelledAndTakesNothing) {
    (void)admittedAt();
    std::stop_source stop;
    // The admission above makes the next call wait, and the stop arrives during its first poll, so
    // the cancellation has to be noticed while waiting.
    m_sleep.setOnWait([&](std::chrono::nanoseconds) { stop.request_stop(); });
    EXPECT_THROW(m_gate.perform([] { return 1; }, stop.get_token()), CancellationError);
    m_sleep.setOnWait({});
    EXPECT_THROW(m_gate.perform([] { return 1; }, stop.get_token()),
                 CancellationError); // stopped before waiting
    // A cancelled caller must not keep its place; if it did, this call would not get through.
    EXPECT_EQ(m_gate.perform([] { return 2; }), 2);
}

TEST_F(UnpaywallRequestGateTest, ConcurrentOperationsNeverOverlap) {
    std::latch firstRunning(1);
    std::latch releaseFirst(1);
    std::atomic<bool> firstFinished{false};
    Date firstStart;
    std::jthread first([&] {
        m_gate.perform([&] {
            firstStart = m_clock.now();
            firstRunning.count_down();
            releaseFirst.wait();
            firstFinished = true;
        });
    });
    // Makes sure the first operation is inside the gate before the second thread starts; otherwise
    // the second could be admitted first.
    firstRunning.wait();
    std::atomic<int> pollsWhileFirstRuns{0};
    // Set after the first admission, so the polls counted are those of the second caller.
    m_sleep.setOnWait([&](std::chrono::nanoseconds) {
        // Twenty polls of 100 ms are 2 seconds, twice the interval, so by then only the running
        // operation keeps the second one out. Testing for equality releases the latch once, since
        // counting it down again would go below zero.
        if (++pollsWhileFirstRuns == 20) { // the second caller is kept waiting well past the interval
            releaseFirst.count_down();
        }
    });
    // Starts as true so that the check fails if the second operation does not run.
    bool overlapped = true;
    Date secondStart;
    std::jthread second([&] {
        m_gate.perform([&] {
            overlapped = !firstFinished;
            secondStart = m_clock.now();
        });
    });
    // Both joins come before the checks, because these plain variables are written on the other
    // threads.
    second.join();
    first.join();
    EXPECT_FALSE(overlapped);
    EXPECT_GE(secondStart - firstStart, 1s);
}

} // namespace
} // namespace vellicor
