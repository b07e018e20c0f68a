/*
 * Checks how the model starts its scheduler, how scheduler callbacks get back to run control, and
 * how the next-run texts follow the selection. Timer waits are replaced by counted ones, so a
 * restart can be observed without time passing. Callbacks are called from a second thread while
 * the test thread keeps handling events, and again after the model is gone. Runs end up in the
 * fake engine, whose call list shows what got through.
 */
#include "RunStateTestSupport.h"

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Platform/AppError.h"
#include "State/SchedulerStart.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

namespace vellicor {
namespace {

using test::awaitTask;
using test::RunStateTest;

// Counts the minute timer's waits: how many began and how many still wait.
struct SchedulerStartTimerWaits {
    std::mutex mutex;
    std::condition_variable_any changed;
    // This count only grows, while the one below drops again when a wait is cancelled. Both are
    // guarded by the mutex.
    int started = 0;
    int waiting = 0;

    // Blocks until both counts match exactly. There is no time limit, so a count that overshoots
    // for good hangs the test instead of failing it.
    void awaitState(int startedCount, int waitingCount) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started == startedCount && waiting == waitingCount; });
    }
};

class SchedulerStartTest : public RunStateTest {
protected:
    SchedulerStart& start() { return m_model->schedulerStart(); }
};

TEST_F(SchedulerStartTest, TwoStartsShareOneSchedulerWithOneTimer) {
    auto waits = std::make_shared<SchedulerStartTimerWaits>();
    // The counts are captured by shared pointer because a wait may still be running when the test
    // body ends; the fixture's model outlives the local variable.
    start().timerSleep = [waits](std::chrono::nanoseconds, std::stop_token stop) {
        std::unique_lock lock(waits->mutex);
        ++waits->started;
        ++waits->waiting;
        waits->changed.notify_all();
        // The lock is released during the wait, so awaitState can read the counts, and is held
        // again on return, which protects the decrement.
        waits->changed.wait(lock, stop, [] { return false; });
        --waits->waiting;
        waits->changed.notify_all();
        throw CancellationError();
    };
    EXPECT_EQ(m_model->scheduler(), nullptr);
    start().startScheduler(false, SchedulerService::ImmediateRunPolicy::allDue);
    auto* scheduler = m_model->scheduler();
    ASSERT_NE(scheduler, nullptr);
    waits->awaitState(1, 1);
    start().startScheduler(false, SchedulerService::ImmediateRunPolicy::allDue);
    // The second start must cancel the first wait and begin a new one: two started, one still
    // waiting. Two live timers would show as 2 and 2 and never match.
    waits->awaitState(2, 1);
    EXPECT_EQ(m_model->scheduler(), scheduler);
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(SchedulerStartTest, CallbacksReachRunControlFromTheSchedulersThreadAndNothingOnceReleased) {
    auto services = start().schedulerServices();
    std::atomic<bool> finished = false;
    bool mayExecute = false;
    ScheduledRunOutcome outcome = ScheduledRunOutcome::engineBusy;
    std::thread scheduler([&] {
        // These plain variables are written on this thread and read by the test only after the
        // join, so just the finished flag has to be atomic.
        mayExecute = services.canExecute();
        outcome = services.onFetch(m_firstID, {});
        finished = true;
        // The event loop below may be asleep waiting for events when the flag is set. This empty
        // queued call wakes it so that it looks at the flag again.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // The test thread must keep handling events instead of joining at once, or work the callback
    // hands to it would not run and both threads could wait forever.
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    scheduler.join();
    EXPECT_TRUE(mayExecute);
    EXPECT_EQ(outcome, ScheduledRunOutcome::handled);
    EXPECT_EQ(m_engine->calls().front(), "fetch " + m_firstID);
    // Work that follows the run has to finish first, or its engine calls could arrive after the
    // count is taken.
    settle(*m_model);
    const auto callsBefore = m_engine->calls().size();

    // The callbacks outlive the model on purpose. From here on they must refuse or report handled
    // without a new engine call; the shared engine is still held by the fixture, so its list stays
    // readable.
    m_model.reset();
    EXPECT_FALSE(services.canExecute());
    EXPECT_EQ(services.onFetch("any", {}), ScheduledRunOutcome::handled);
    EXPECT_EQ(services.onDigest("any", {}), ScheduledRunOutcome::handled);
    test::drainEvents();
    EXPECT_EQ(m_engine->calls().size(), callsBefore);
}

TEST_F(SchedulerStartTest, NextRunTextsFollowTheSelectionAndTheSchedules) {
    auto& database = *m_model->services().database;
    const auto otherID = addWorkflow("第二个工作流");
    database.workflows().saveSchedules(otherID, FetchSchedule(false, 8, 0), DailySchedule(true, 9, 30, {}));
    awaitTask(m_model->reload().reloadState());
    test::drainEvents();
    start().startScheduler(false, SchedulerService::ImmediateRunPolicy::allDue);
    // Asks the scheduler itself for the texts, with the record freshly read from the database, so
    // the test needs no fixed dates. Without an id the record stays empty.
    const auto expected = [&](const std::optional<std::string>& id) {
        std::optional<WorkflowRecord> record;
        if (id) {
            record = database.workflows().workflow(*id);
        }
        return m_model->scheduler()->nextTriggerDescriptions(
            record, m_model->pipelineStore().state().dashboardMetrics.latestFetchRunDate);
    };
    const auto& pipeline = m_model->pipelineStore().state();
    EXPECT_EQ(pipeline.nextFetchDescription, expected(m_firstID).fetch);
    EXPECT_EQ(pipeline.nextDigestDescription, expected(m_firstID).digest);

    m_model->workflowLifecycle().switchWorkflow(otherID);
    settle(*m_model);
    // The other workflow's fetch schedule was saved disabled, which gives the paused text, while
    // its report schedule is on.
    EXPECT_EQ(pipeline.nextFetchDescription, "已暂停");
    EXPECT_EQ(pipeline.nextDigestDescription, expected(otherID).digest);
    // Without this, the comparison above would also pass if both sides said that nothing is set.
    EXPECT_NE(pipeline.nextDigestDescription, "未设置");

    // The selection is cleared in the store alone, without the lifecycle object. The texts must
    // follow the store's announcement, which needs the drain below.
    m_model->workflowStore().update(
        [](WorkflowStoreState& state) { state.selectedWorkflowID = std::nullopt; });
    test::drainEvents();
    EXPECT_EQ(pipeline.nextFetchDescription, "未设置");
    EXPECT_EQ(pipeline.nextDigestDescription, "未设置");
}

} // namespace
} // namespace vellicor
