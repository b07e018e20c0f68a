/*
 * Checks the workflow store on its own, without a model or database: its initial values, the
 * limits of the batch size, and its ownership of the pending autosave. The autosave tests hand the
 * store a `PendingWork` with a delay on fake timers and keep a stop token, so both effects of
 * dropping the work can be seen: the delay no longer fires and started work is asked to stop.
 */
#include "State/WorkflowStore.h"

#include "Support/FakeClock.h"

#include "StateSupport/FakeStateTimers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>

namespace vellicor {
namespace {

using namespace std::chrono_literals;

TEST(WorkflowStoreTest, AFreshStoreHoldsTheInitialValues) {
    WorkflowStore store;
    const auto& state = store.state();

    EXPECT_TRUE(state.workflows.empty());
    EXPECT_EQ(state.selectedWorkflowID, std::nullopt);
    EXPECT_FALSE(state.createWorkflowPresented || state.renameWorkflowPresented ||
                 state.deleteWorkflowPresented);
    EXPECT_EQ(state.workflowDeletionPreview, std::nullopt);
    EXPECT_TRUE(state.fetchScheduleEnabled);
    EXPECT_TRUE(state.digestScheduleEnabled);
    EXPECT_EQ(state.fetchTime.hour(), 6);
    EXPECT_EQ(state.fetchTime.minute(), 0);
    EXPECT_EQ(state.fetchIntervalDays, 7);
    EXPECT_EQ(state.digestTime.hour(), 14);
    EXPECT_EQ(state.digestTime.minute(), 47);
    EXPECT_EQ(state.digestWeekdays, (std::set<ScheduleWeekday>(scheduleWeekdayAllCases().begin(),
                                                               scheduleWeekdayAllCases().end())));
    EXPECT_EQ(state.digestWeekdays.size(), 7u);
    EXPECT_EQ(state.batchSize, 5);
    EXPECT_FALSE(state.isSaving || state.isAutosaving || state.isDeletingWorkflow ||
                 state.isLoadingWorkflowDeletionPreview);
    EXPECT_EQ(store.workflowAutosaveTask(), nullptr);
}

TEST(WorkflowStoreTest, TheBatchSizeIsKeptWithinItsRange) {
    struct Case {
        std::int64_t asked;
        std::int64_t kept;
    };
    // The range is 1 to 10, ends included. The values sit on both sides of each end: 0 and -3
    // become 1, 1 and 10 stay, 11 and a million become 10.
    for (const auto& [asked, kept] :
         {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{7, 7}, Case{10, 10}, Case{11, 10}, Case{1'000'000, 10}}) {
        WorkflowStore store;
        store.setBatchSize(asked);
        EXPECT_EQ(store.state().batchSize, kept) << asked;
    }
}

class WorkflowAutosaveTest : public ::testing::Test {
protected:
    // A pending autosave whose delay counts into `fired` and that hands out
    // its stop token.
    std::unique_ptr<PendingWork> pendingAutosave(int& fired, std::stop_token& token) {
        auto work = std::make_unique<PendingWork>();
        // The token is taken before the work is handed over, as the store owns the object
        // afterwards and may destroy it.
        token = work->stopToken();
        work->setDelay(m_timers.startSingleShot(600ms, [&fired] { ++fired; }));
        return work;
    }

    // The clock is declared before the timers because they are built on it; members are
    // initialised in this order.
    test::FakeClock m_clock;
    test::FakeStateTimers m_timers{m_clock};
};

TEST_F(WorkflowAutosaveTest, ReleasingTheStoreCancelsThePendingAutosave) {
    int fired = 0;
    std::stop_token token;
    {
        WorkflowStore store;
        store.setWorkflowAutosaveTask(pendingAutosave(fired, token));
        EXPECT_EQ(m_timers.pendingCount(), 1u);
    }
    m_timers.advance(1s);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(token.stop_requested()) << "work the autosave had started is asked to stop";
    EXPECT_EQ(m_timers.pendingCount(), 0u);
}

TEST_F(WorkflowAutosaveTest, ANewAutosaveReplacesThePendingOneAndCancellingForgetsIt) {
    WorkflowStore store;
    int firstFired = 0;
    int secondFired = 0;
    std::stop_token firstToken;
    std::stop_token secondToken;
    store.setWorkflowAutosaveTask(pendingAutosave(firstFired, firstToken));
    // The replacement comes at 400 ms. At 800 ms the first delay would long have fired, while the
    // second has run for 400 ms; the last 200 ms complete its 600.
    m_timers.advance(400ms);
    store.setWorkflowAutosaveTask(pendingAutosave(secondFired, secondToken));

    m_timers.advance(400ms);
    EXPECT_EQ(firstFired, 0);
    EXPECT_TRUE(firstToken.stop_requested());
    EXPECT_EQ(secondFired, 0) << "0.6 s after the last change, not after the first";
    m_timers.advance(200ms);
    EXPECT_EQ(secondFired, 1);
    EXPECT_FALSE(secondToken.stop_requested());

    // Cancelling still matters after the delay has fired, since the work it started may be
    // running: the store forgets the task and its token is told to stop.
    store.cancelWorkflowAutosave();
    EXPECT_EQ(store.workflowAutosaveTask(), nullptr);
    EXPECT_TRUE(secondToken.stop_requested());
}

} // namespace
} // namespace vellicor
