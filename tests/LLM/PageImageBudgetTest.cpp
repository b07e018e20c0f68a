/*
 * Checks how PageImageBudget shares out a byte limit among threads that ask for permits. A permit
 * holds its bytes until it is destroyed or overwritten, and a caller that cannot be admitted waits
 * inside acquire. The tests use waitingCallers to learn that a thread has really queued before
 * they release, stop or add anything, so the outcome does not depend on timing.
 */
#include "LLM/PageImageBudget.h"

#include "Platform/AppError.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vellicor {
namespace {

// Waits (without sleeping) until `condition` holds; the budget's waiters are
// real threads.
template <class Condition>
void waitUntil(Condition condition) {
    // There is no time limit: a condition that never comes true hangs the test instead of failing
    // it.
    while (!condition()) {
        std::this_thread::yield();
    }
}

TEST(PageImageBudgetTest, RequestsThatFitAreAdmittedTogetherAndOthersWaitForARelease) {
    PageImageBudget budget(100);
    auto first = budget.acquire(60);
    auto second = budget.acquire(40);
    EXPECT_EQ(budget.heldBytes(), 100u);

    std::atomic<bool> admitted{false};
    std::jthread third([&] {
        // The flag is set while the permit is still held; the 30 bytes go back when the lambda
        // returns.
        const auto permit = budget.acquire(30);
        admitted = true;
    });
    // Nothing can let the third in but a release.
    waitUntil([&] { return budget.waitingCallers() == 1; });
    EXPECT_FALSE(admitted);
    { const auto released = std::move(second); }
    // Joining first makes sure the third permit is gone, so only the first one's 60 bytes remain.
    third.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(budget.heldBytes(), 60u);
}

TEST(PageImageBudgetTest, ARequestLargerThanTheBudgetGoesAlone) {
    PageImageBudget budget(100);
    {
        // With nothing held, even 500 bytes pass a limit of 100, and the full 500 are counted.
        const auto large = budget.acquire(500);
        EXPECT_EQ(budget.heldBytes(), 500u);
    }
    auto small = budget.acquire(10);
    std::atomic<bool> admitted{false};
    std::jthread large([&] {
        const auto permit = budget.acquire(500);
        admitted = true;
    });
    waitUntil([&] { return budget.waitingCallers() == 1; });
    EXPECT_FALSE(admitted);
    // Assigning an empty permit gives back the 10 bytes, and with nothing held the large request
    // can enter.
    small = PageImageBudget::Permit();
    large.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(budget.heldBytes(), 0u);
}

TEST(PageImageBudgetTest, CallersAreAdmittedInTheOrderTheyAsked) {
    PageImageBudget budget(100);
    auto holder = budget.acquire(100);
    // Chosen against the limit of 100: 90 + 20 is too much, but 90 + 5 would fit, so the third
    // would slip past the second if order were not kept.
    const std::array<std::size_t, 3> sizes = {90, 20, 5};
    std::array<std::atomic<bool>, 3> mayRelease{};
    std::mutex mutex;
    std::vector<int> order; // guarded by mutex: who was admitted, in order
    const auto admittedCount = [&] {
        const std::lock_guard lock(mutex);
        return order.size();
    };
    std::vector<std::jthread> waiters;
    for (int index = 0; index < 3; ++index) {
        // The index is captured by value because the loop variable changes while the threads run.
        waiters.emplace_back([&, index] {
            const auto permit = budget.acquire(sizes[index]);
            {
                const std::lock_guard lock(mutex);
                order.push_back(index);
            }
            // Each keeps its bytes until the test lets it go.
            waitUntil([&] { return mayRelease[index].load(); });
        });
        // Each asks only once the previous one is waiting.
        waitUntil([&] { return budget.waitingCallers() == static_cast<std::size_t>(index + 1); });
    }

    holder = PageImageBudget::Permit();
    waitUntil([&] { return admittedCount() == 1; });
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(order, std::vector<int>{0});
    }
    // The last one would fit beside the first; it still waits its turn
    // behind the one that does not.
    EXPECT_EQ(budget.waitingCallers(), 2u);
    EXPECT_EQ(budget.heldBytes(), 90u);

    mayRelease[0] = true;
    waitUntil([&] { return admittedCount() == 3; });
    // Once the 90 bytes are back, 20 and 5 fit together. Their order in the list is not checked,
    // as both threads may record themselves at about the same time.
    EXPECT_EQ(budget.heldBytes(), 25u);
    mayRelease[1] = true;
    mayRelease[2] = true;
    // Destroying a jthread joins it, so both flags must be set before this or the call would never
    // return.
    waiters.clear();
    EXPECT_EQ(budget.heldBytes(), 0u);
}

TEST(PageImageBudgetTest, AStoppedWaiterHoldsNothingAndDoesNotBlockTheNext) {
    PageImageBudget budget(100);
    auto holder = budget.acquire(100);
    std::stop_source stop;
    std::atomic<bool> cancelled{false};
    std::jthread stopped([&] {
        try {
            budget.acquire(50, stop.get_token());
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    waitUntil([&] { return budget.waitingCallers() == 1; });
    std::atomic<bool> admitted{false};
    std::jthread next([&] {
        const auto permit = budget.acquire(50);
        admitted = true;
    });
    waitUntil([&] { return budget.waitingCallers() == 2; });
    // The holder still has all 100 bytes, so the first waiter can leave acquire only through the
    // stop request.
    stop.request_stop();
    stopped.join();
    EXPECT_TRUE(cancelled);
    holder = PageImageBudget::Permit();
    next.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(budget.heldBytes(), 0u);
}

} // namespace
} // namespace vellicor
