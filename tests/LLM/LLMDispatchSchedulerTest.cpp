/*
 * Checks how the dispatch scheduler hands out start slots: the spacing between them, the reported
 * wait, cancellation and refused start times. The fixture's scheduler reads a fake clock and waits
 * through a fake sleep that moves that clock, so times compare exactly and no test really waits.
 * Some tests build a scheduler of their own, to change the interval, to replace the sleep or to
 * begin with no slots taken. Slots are reserved per scheduler, so the order of acquire calls
 * within a test decides the expected times.
 */
#include "LLM/LLMDispatchScheduler.h"

#include "Platform/AppError.h"
#include "Support/FakeClock.h"

#include "LLMEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

// Only the interval varies between these tests. With the default, the values equal those of
// AnalysisEngineTest::runPolicy().
LLMExecutionPolicy schedulerPolicy(double interval = 3.0) {
    return LLMExecutionPolicy{interval, 3, 1, 90.0, 3, 300.0};
}

// The member order matters: the sleep and the scheduler are built from m_clock, so the clock has
// to be declared first.
class LLMDispatchSchedulerTest : public ::testing::Test {
protected:
    test::FakeClock m_clock;
    test::FakeSleep m_sleep{m_clock};
    LLMDispatchScheduler m_scheduler{schedulerPolicy(), m_clock.function(), m_sleep.function()};
};

TEST_F(LLMDispatchSchedulerTest, FirstAcquireStartsAtOnceAndLaterOnesAreThreeSecondsApart) {
    const Date start = m_clock.now();
    std::vector<LLMDispatchLease> leases;
    for (int index = 0; index < 10; ++index) {
        leases.push_back(m_scheduler.acquire());
    }
    EXPECT_EQ(leases[0], (LLMDispatchLease{start, start, 0}));
    for (std::size_t index = 1; index < leases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(leases[index].scheduledAt - leases[index - 1].scheduledAt, 3s);
        EXPECT_EQ(leases[index].scheduledAt, start + 3s * static_cast<int>(index));
        // The fake sleep ends exactly at the slot: each caller waits out the
        // spacing since the previous one was let go.
        EXPECT_EQ(leases[index].dispatchWaitMS, 3000);
        EXPECT_EQ(leases[index].startedAt, leases[index].scheduledAt);
    }
    // Ten acquires but nine sleeps, since the first slot is free at once.
    EXPECT_EQ(m_sleep.waits().size(), 9u);
}

TEST_F(LLMDispatchSchedulerTest, ConcurrentCallersGetDistinctSlotsThreeSecondsApart) {
    // A sleep that does not move the clock: every caller reads the same now,
    // so the slots show the reservation alone.
    LLMDispatchScheduler scheduler(schedulerPolicy(), m_clock.function(), [](auto, std::stop_token) {});
    // Guards only the vector. The acquire happens before the lock is taken, so the threads really
    // compete inside the scheduler.
    std::mutex mutex;
    std::vector<LLMDispatchLease> leases;
    {
        // The jthreads join when this block ends, so the vector is complete and can be read below
        // without the lock.
        std::vector<std::jthread> threads;
        for (int index = 0; index < 10; ++index) {
            threads.emplace_back([&] {
                const auto lease = scheduler.acquire();
                const std::lock_guard lock(mutex);
                leases.push_back(lease);
            });
        }
    }
    // The threads push in no fixed order, so the slots are sorted before they are compared with
    // the expected series.
    std::sort(leases.begin(), leases.end(),
              [](const auto& a, const auto& b) { return a.scheduledAt < b.scheduledAt; });
    ASSERT_EQ(leases.size(), 10u);
    for (std::size_t index = 0; index < leases.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(leases[index].scheduledAt, m_clock.now() + 3s * static_cast<int>(index));
        // With the clock standing still the waits add up: the caller at index 4 gets the slot at
        // +12 s and a wait of 12000 ms.
        EXPECT_EQ(leases[index].dispatchWaitMS, 3000 * static_cast<int>(index));
    }
}

TEST_F(LLMDispatchSchedulerTest, AnEarliestStartMovesEveryLaterSlot) {
    const Date start = m_clock.now();
    const auto delayed = m_scheduler.acquire(start + 10s);
    EXPECT_EQ(delayed.scheduledAt, start + 10s);
    EXPECT_EQ(delayed.dispatchWaitMS, 10000);
    EXPECT_EQ(delayed.startedAt, start + 10s);

    const auto next = m_scheduler.acquire();
    // The spacing counts from the delayed slot, 10 s + 3 s, and not from the moment the test
    // began.
    EXPECT_EQ(next.scheduledAt, start + 13s);
    EXPECT_EQ(next.dispatchWaitMS, 3000);

    // Earlier than the next free slot, or in the past: no effect.
    const auto early = m_scheduler.acquire(start + 1s);
    // The clock stands at +13 s here and the next free slot is +16 s, so asking for +1 s changes
    // nothing.
    EXPECT_EQ(early.scheduledAt, start + 16s);
    const auto past = m_scheduler.acquire(start - 1h);
    EXPECT_EQ(past.scheduledAt, start + 19s);
}

TEST_F(LLMDispatchSchedulerTest, AnEarliestStartInThePastOnAnIdleSchedulerStartsAtOnce) {
    const Date start = m_clock.now();
    EXPECT_EQ(m_scheduler.acquire(start - 30s), (LLMDispatchLease{start, start, 0}));
    EXPECT_TRUE(m_sleep.waits().empty());
}

TEST_F(LLMDispatchSchedulerTest, TheWaitIsRoundedToTheNearestMillisecondHalvesUp) {
    struct Case {
        std::chrono::nanoseconds ahead;
        std::int64_t waitMS;
    };
    // The pairs sit on either side of a half: 1'499'999 ns goes down to 1 ms and 1'500'000 ns goes
    // up to 2 ms.
    const std::array cases = {
        Case{0ns, 0},         Case{1ns, 0},         Case{499'999ns, 0},          Case{500'000ns, 1},
        Case{1'499'999ns, 1}, Case{1'500'000ns, 2}, Case{2'999'500'000ns, 3000}, Case{2'999'499'999ns, 2999},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ahead.count());
        // A new scheduler for each row, as the slot reserved by the row before would push this one
        // back. The clock and the sleep are shared, which is why the number of waits is compared
        // with waitsBefore.
        LLMDispatchScheduler scheduler(schedulerPolicy(), m_clock.function(), m_sleep.function());
        const Date now = m_clock.now();
        const auto waitsBefore = m_sleep.waits().size();
        const auto lease = scheduler.acquire(now + row.ahead);
        EXPECT_EQ(lease.dispatchWaitMS, row.waitMS);
        // Only the reported wait is rounded; the slot keeps its nanoseconds.
        EXPECT_EQ(lease.scheduledAt, now + row.ahead);
        // Without a wait the caller is let go at once, without sleeping.
        EXPECT_EQ(m_sleep.waits().size(), waitsBefore + (row.waitMS > 0 ? 1 : 0));
        if (row.waitMS > 0) {
            EXPECT_EQ(m_sleep.waits().back(), std::chrono::milliseconds(row.waitMS));
        }
    }
}

TEST_F(LLMDispatchSchedulerTest, CancellingAWaitFailsTheAcquireAndKeepsItsSlotTaken) {
    const Date start = m_clock.now();
    m_scheduler.acquire();

    std::stop_source stop;
    // The stop comes from inside the sleep, when the acquire has already reserved its slot.
    m_sleep.setOnWait([&](auto) { stop.request_stop(); });
    EXPECT_THROW(m_scheduler.acquire(std::nullopt, stop.get_token()), CancellationError);
    m_sleep.setOnWait({});

    // The abandoned slot at +3 s stays used: the next caller gets +6 s.
    const auto next = m_scheduler.acquire();
    EXPECT_EQ(next.scheduledAt, start + 6s);
    // The full 6000 ms also shows that the cancelled wait did not move the clock.
    EXPECT_EQ(next.dispatchWaitMS, 6000);
}

TEST_F(LLMDispatchSchedulerTest, ACancelledCallerFailsOnlyWhenItWouldHaveToWait) {
    std::stop_source stop;
    stop.request_stop();
    const Date start = m_clock.now();
    EXPECT_EQ(m_scheduler.acquire(std::nullopt, stop.get_token()), (LLMDispatchLease{start, start, 0}));
    // The second slot is 3 s away, so this call has to wait and notices the stop that the first
    // one passed over.
    EXPECT_THROW(m_scheduler.acquire(std::nullopt, stop.get_token()), CancellationError);
}

TEST_F(LLMDispatchSchedulerTest, AnEarliestStartTheClockCannotHoldIsRefusedWithoutTakingASlot) {
    const Date start = m_clock.now();
    try {
        // Adding the 3 s spacing to the largest time point would overflow, so no slot after this
        // one could be expressed.
        m_scheduler.acquire(Date::max());
        ADD_FAILURE() << "expected a refusal";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::llm);
        EXPECT_EQ(error.message(), "模型请求的预定开始时间超出范围。");
    }
    // A slot at the start time proves that the refused call reserved nothing.
    EXPECT_EQ(m_scheduler.acquire().scheduledAt, start);
}

TEST_F(LLMDispatchSchedulerTest, ABrokenIntervalCountsAsNone) {
    // NaN compares false with every number, so a test for zero or less would not catch it alone.
    for (const double interval : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(interval);
        LLMDispatchScheduler scheduler(schedulerPolicy(interval), m_clock.function(), m_sleep.function());
        const Date now = m_clock.now();
        EXPECT_EQ(scheduler.acquire(), (LLMDispatchLease{now, now, 0}));
        // With any spacing in force this second acquire would be scheduled later than now.
        EXPECT_EQ(scheduler.acquire(), (LLMDispatchLease{now, now, 0}));
    }
}

} // namespace
} // namespace vellicor
