/*
 * Exercises a coordinator that limits how many PDF downloads run at once and keeps a cool-down
 * between downloads of the same host. acquire blocks until the global cap and the host both allow
 * a start, and release gives the slot back and starts a cool-down, of a length drawn from a range
 * in the policy, for the hosts passed to it. Time is simulated: a fake sleep moves a fake clock,
 * so waits of minutes pass at once. Tests that need a change during a wait make it in the sleep's
 * callback.
 */
#include "Retrieval/PDFDownloadCoordinator.h"

#include "Platform/AppError.h"
#include "Support/FakeSleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <latch>
#include <thread>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// Records the range of each draw and returns a fixed number for it, which makes every cool-down
// predictable.
class PDFDownloadCoordinatorTest : public ::testing::Test {
protected:
    // Each call replaces the previous coordinator and destroys it with its counts and cool-downs,
    // so references from earlier calls become invalid.
    PDFDownloadCoordinator&
    coordinator(PDFDownloadCoordinatorPolicy policy = PDFDownloadCoordinatorPolicy::live()) {
        m_coordinator = std::make_unique<PDFDownloadCoordinator>(
            policy, m_sleep.function(), test::monotonicFunction(m_clock),
            [this](SecondsRange range) {
                // The draw happens on whichever thread calls release, so the recorded ranges and
                // the value to return are guarded.
                const std::lock_guard lock(m_mutex);
                m_ranges.push_back(range);
                return m_draw;
            },
            m_clock.function());
        return *m_coordinator;
    }

    void setDraw(double draw) {
        const std::lock_guard lock(m_mutex);
        m_draw = draw;
    }

    // The order of these members matters. m_sleep is built from m_clock, and m_coordinator comes
    // last so that it is destroyed first, while the clock, sleep and mutex its callbacks use still
    // exist.
    test::FakeClock m_clock;
    test::FakeSleep m_sleep{m_clock};
    std::mutex m_mutex;
    std::vector<SecondsRange> m_ranges; // guarded by m_mutex
    double m_draw = 90;                 // guarded by m_mutex
    std::unique_ptr<PDFDownloadCoordinator> m_coordinator;
};

TEST_F(PDFDownloadCoordinatorTest, FourthDownloadWaitsForOneOfThreeToFinish) {
    auto& pacing = coordinator();
    pacing.acquire("a.example");
    pacing.acquire("b.example");
    pacing.acquire("c.example");
    EXPECT_EQ(pacing.globalInFlight(), 3);

    std::atomic<int> polls{0};
    // The callback runs during acquire's own wait and calls release on the same coordinator.
    // acquire must therefore not hold a lock that release needs while it sleeps.
    m_sleep.setOnWait([&](std::chrono::nanoseconds wait) {
        EXPECT_EQ(wait, 100ms); // only the global cap blocks: plain polling
        // The slot comes free in the fifth wait and the next check takes it, so polls stays at 5.
        // With b.example gone and d.example in, the total is 3 again.
        if (++polls == 5) {
            pacing.release("b.example", {"b.example"}, false, std::nullopt);
        }
    });
    pacing.acquire("d.example");
    EXPECT_EQ(polls, 5);
    EXPECT_EQ(pacing.globalInFlight(), 3);
    EXPECT_EQ(pacing.hostSnapshot("d.example").inFlight, 1);
    EXPECT_EQ(pacing.hostSnapshot("b.example").inFlight, 0);
}

TEST_F(PDFDownloadCoordinatorTest, SameHostWaitsForTheCooldownAfterTheRelease) {
    auto& pacing = coordinator();
    pacing.acquire("publisher.example");
    const Date released = m_clock.now();
    // The draw must be set before release, because that is when the length of the cool-down is
    // fixed.
    setDraw(137.5);
    pacing.release("publisher.example", {"publisher.example", "cdn.publisher.example"}, false, std::nullopt);
    EXPECT_EQ(m_ranges.back(), (SecondsRange{90, 180}));

    // Capitals and the trailing space must not get around the cool-down: this is the same host as
    // the one released above.
    pacing.acquire("PUBLISHER.example ");
    EXPECT_EQ(m_clock.now() - released, 137500ms);
    EXPECT_EQ(m_sleep.waits(),
              (std::vector<std::chrono::nanoseconds>{137500ms})); // one wait through the cool-down
    // A host named only in the list, such as one reached by a redirect, cools down for the same
    // time although it was never acquired.
    EXPECT_EQ(pacing.hostSnapshot("cdn.publisher.example").nextAllowedStartAt,
              test::monotonicOf(released + 137500ms));
}

TEST_F(PDFDownloadCoordinatorTest, TwoDownloadsOfOneHostNeverOverlap) {
    auto& pacing = coordinator();
    pacing.acquire("publisher.example");
    std::atomic<bool> firstReleased{false};
    std::atomic<int> polls{0};
    // The first two waits leave the host busy and the third releases it. The flag is set before
    // release, so a second download that starts correctly cannot still see it as false.
    m_sleep.setOnWait([&](std::chrono::nanoseconds) {
        if (++polls == 3) {
            firstReleased = true;
            pacing.release("publisher.example", {"publisher.example"}, false, std::nullopt);
        }
    });
    // Starts as true so that the test fails unless the thread gets past acquire and writes the
    // real answer.
    bool overlapped = true;
    std::jthread second([&] {
        pacing.acquire("publisher.example");
        overlapped = !firstReleased;
    });
    // Joining first makes it valid to read overlapped, which is not atomic.
    second.join();
    EXPECT_FALSE(overlapped);
}

TEST_F(PDFDownloadCoordinatorTest, CooldownRangesAndMinimumWait) {
    const Date start = m_clock.now();
    // The next start is the later of the drawn cool-down and the minimum wait: a draw of 120 s
    // against 3600 s gives 3600 s, and against 10 s it stays 120 s. A negative or not-a-number
    // draw adds nothing, so the host is free again at the start time.
    const struct {
        const char* name;
        bool highRisk;
        double draw;
        std::optional<Date> minimumWait;
        SecondsRange expectedRange;
        Date expectedNextStart;
    } cases[] = {
        {"regular", false, 120, std::nullopt, {90, 180}, start + 120s},
        {"high-risk manual", true, 1234, std::nullopt, {900, 1800}, start + 1234s},
        {"later minimum wait wins exactly", false, 120, start + 3600s, {90, 180}, start + 3600s},
        {"earlier minimum wait has no effect", false, 120, start + 10s, {90, 180}, start + 120s},
        {"negative draw counts as 0", false, -5, std::nullopt, {90, 180}, start},
        {"not-a-number draw counts as 0", false, std::nan(""), std::nullopt, {90, 180}, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh coordinator has no cool-down left from the case before, so acquire does not wait
        // and the clock stays at start for all cases.
        auto& pacing = coordinator();
        setDraw(c.draw);
        pacing.acquire("h.example");
        pacing.release("h.example", {"h.example"}, c.highRisk, c.minimumWait);
        EXPECT_EQ(m_ranges.back(), c.expectedRange);
        EXPECT_EQ(pacing.hostSnapshot("h.example").nextAllowedStartAt,
                  test::monotonicOf(c.expectedNextStart));
    }
}

TEST_F(PDFDownloadCoordinatorTest, ShortCooldownNeverShortensALongerOne) {
    auto& pacing = coordinator();
    const Date start = m_clock.now();
    setDraw(1500);
    pacing.acquire("h.example");
    pacing.release("h.example", {"h.example"}, true, std::nullopt);
    setDraw(90);
    // A different host's release also lists h.example, now with a draw of 90 s. The later end must
    // win: 1500 s stays, or the long pause after a high-risk download could be cut short by a
    // regular one.
    pacing.release("other.example", {"h.example"}, false, std::nullopt);
    EXPECT_EQ(pacing.hostSnapshot("h.example").nextAllowedStartAt, test::monotonicOf(start + 1500s));
}

// Two releases without an acquire would bring a plain counter to -2 and let two extra downloads
// past the cap later.
TEST_F(PDFDownloadCoordinatorTest, CountsNeverGoBelowZero) {
    auto& pacing = coordinator();
    pacing.release("h.example", {}, false, std::nullopt);
    pacing.release("h.example", {}, false, std::nullopt);
    EXPECT_EQ(pacing.globalInFlight(), 0);
    EXPECT_EQ(pacing.hostSnapshot("h.example").inFlight, 0);
    // This starts without a wait because the releases above listed no hosts and so began no
    // cool-down.
    pacing.acquire("h.example");
    EXPECT_EQ(pacing.globalInFlight(), 1);
    EXPECT_TRUE(m_sleep.waits().empty());
}

TEST_F(PDFDownloadCoordinatorTest, ZeroConcurrentDownloadsBehaveAsOne) {
    // The policy holds the cap, the regular and high-risk ranges, and the polling interval in
    // nanoseconds, here 1'000'000 or 1 ms. Taken literally, a cap of 0 would block every acquire
    // for good.
    auto& pacing = coordinator({0, {0, 0}, {0, 0}, 1'000'000});
    pacing.acquire("a.example");
    std::atomic<int> polls{0};
    m_sleep.setOnWait([&](std::chrono::nanoseconds wait) {
        EXPECT_EQ(wait, 1ms);
        if (++polls == 2) {
            pacing.release("a.example", {}, false, std::nullopt);
        }
    });
    pacing.acquire("b.example");
    EXPECT_EQ(polls, 2);
}

TEST_F(PDFDownloadCoordinatorTest, HostsDifferingInCaseOrSpacesShareOneEntry) {
    auto& pacing = coordinator();
    pacing.acquire("  Publisher.Example\n");
    EXPECT_EQ(pacing.hostSnapshot("publisher.example").inFlight, 1);
    // The name in the list is normalised like the one being released. Otherwise the cool-down
    // would be stored under a spelling that no acquire looks up.
    pacing.release("PUBLISHER.EXAMPLE", {" publisher.EXAMPLE "}, false, std::nullopt);
    EXPECT_EQ(pacing.hostSnapshot("publisher.example"),
              (PDFDownloadCoordinator::HostSnapshot{0, test::monotonicOf(m_clock.now() + 90s)}));
}

TEST_F(PDFDownloadCoordinatorTest, BlankHostTakesNoSlot) {
    auto& pacing = coordinator({1, {0, 0}, {0, 0}, 1'000'000});
    pacing.acquire("a.example");
    pacing.acquire("  "); // would wait for the only slot if it took one
    EXPECT_EQ(pacing.globalInFlight(), 1);
    EXPECT_TRUE(m_sleep.waits().empty());
}

TEST_F(PDFDownloadCoordinatorTest, ReleaseOfABlankHostGivesBackNoSlotItNeverTook) {
    auto& pacing = coordinator({1, {0, 0}, {0, 0}, 1'000'000});
    pacing.acquire("a.example");
    pacing.acquire(" ");
    // If this release lowered the global count, it would fall to 0 while a.example is still
    // downloading, and b.example would start at once with polls at 0.
    pacing.release(" ", {}, false, std::nullopt);
    EXPECT_EQ(pacing.globalInFlight(), 1); // a.example still holds the only slot
    std::atomic<int> polls{0};
    m_sleep.setOnWait([&](std::chrono::nanoseconds) {
        if (++polls == 2) {
            pacing.release("a.example", {}, false, std::nullopt);
        }
    });
    pacing.acquire("b.example");
    EXPECT_EQ(polls, 2); // b.example had to wait for a.example
}

TEST_F(PDFDownloadCoordinatorTest, CooldownRunsOnTheMonotonicClockWhateverTheWallClockDoes) {
    // The fixture's m_clock serves only as the wall clock here, so the two clocks can drift apart.
    test::FakeClock monotonic; // moved only by the coordinator's waits and the test
    test::FakeSleep sleep{monotonic};
    PDFDownloadCoordinator pacing(
        PDFDownloadCoordinatorPolicy::live(), sleep.function(), test::monotonicFunction(monotonic),
        [](SecondsRange) { return 90.0; }, m_clock.function());
    pacing.acquire("h.example");
    pacing.release("h.example", {"h.example"}, false, std::nullopt);

    m_clock.advance(24h); // the wall clock jumps a day ahead
    // 10 s of the 90 s have passed on the monotonic clock, so 80 s remain. Measured on the wall
    // clock, the cool-down would have ended long ago.
    monotonic.advance(10s);
    pacing.acquire("h.example"); // still waits out the cool-down
    EXPECT_EQ(sleep.waits(), (std::vector<std::chrono::nanoseconds>{80s}));
    pacing.release("h.example", {"h.example"}, false, std::nullopt);

    m_clock.set(m_clock.now() - 48h); // and two days back
    // Exactly the length of the second cool-down, so a start at the very end of it must be
    // allowed.
    monotonic.advance(90s);
    // Forgets the 80 s wait from above, so the last check sees only what the next acquire does.
    sleep.clear();
    pacing.acquire("h.example"); // the cool-down is over: no wait
    EXPECT_TRUE(sleep.waits().empty());
}

TEST_F(PDFDownloadCoordinatorTest, CancelledWaiterLeavesEverythingAsItWas) {
    auto& pacing = coordinator();
    pacing.acquire("h.example");
    std::stop_source stop;
    // The stop request arrives in the middle of a wait, when acquire has already found the host
    // busy but has taken nothing yet.
    m_sleep.setOnWait([&](std::chrono::nanoseconds) { stop.request_stop(); });
    EXPECT_THROW(pacing.acquire("h.example", stop.get_token()), CancellationError);
    // The count of 1 belongs to the first acquire. Had the cancelled one reserved a slot before
    // waiting, nobody would ever release it.
    EXPECT_EQ(pacing.globalInFlight(), 1);
    EXPECT_EQ(pacing.hostSnapshot("h.example").inFlight, 1);
}

TEST_F(PDFDownloadCoordinatorTest, LiveAndUnthrottledPolicies) {
    // The last number is the polling interval in nanoseconds: 100'000'000 is the 100 ms wait seen
    // when only the global cap blocks.
    EXPECT_EQ(PDFDownloadCoordinatorPolicy::live(),
              (PDFDownloadCoordinatorPolicy{3, {90, 180}, {900, 1800}, 100'000'000}));
    EXPECT_EQ(PDFDownloadCoordinatorPolicy::unthrottled(),
              (PDFDownloadCoordinatorPolicy{1000, {0, 0}, {0, 0}, 1'000'000}));
}

} // namespace
} // namespace vellicor
