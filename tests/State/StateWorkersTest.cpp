/*
 * Checks how work handed to StateWorkers travels: it runs on a pool thread, and its value or
 * exception comes back to the awaiting coroutine on the main thread. release() cuts across that
 * path, because it stops running work and waits for it, after which a pending task ends with
 * StateReleased instead of its value. attempted() and RaisedFlag are held to the same rule: the
 * first turns failures into data, the second runs its callback once, and neither carries on once
 * the state is released.
 */
#include "State/StateWorkers.h"

#include "State/Attempt.h"

#include "Platform/AppError.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <QThreadPool>

namespace vellicor {
namespace {

class StateWorkersTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a release() in one test cannot reach the
    // workers of another.
    std::unique_ptr<StateWorkers> m_workers = std::make_unique<StateWorkers>(std::make_shared<QThreadPool>());
};

// An operation of the state: reads on the workers, publishes on the main thread.
QCoro::Task<std::string> workersOperation(StateWorkers& workers, std::thread::id& workerThread) {
    // Captures the caller's variable by reference, so that variable must outlive the task; the
    // test awaits it within one statement.
    auto read = [&workerThread](std::stop_token) {
        workerThread = std::this_thread::get_id();
        return std::string("读取完成");
    };
    auto reading = workers.run(std::move(read));
    auto text = co_await reading;
    co_return text + "（" + (std::this_thread::get_id() == workerThread ? "工作线程" : "主线程") + "）";
}

TEST_F(StateWorkersTest, WorkRunsOnTheWorkersAndTheOperationResumesOnTheMainThread) {
    std::thread::id workerThread;
    EXPECT_EQ(test::awaitTask(workersOperation(*m_workers, workerThread)), "读取完成（主线程）");
    EXPECT_NE(workerThread, std::this_thread::get_id());
    // A default-constructed id stands for no thread, so this rules out that the work was skipped.
    EXPECT_NE(workerThread, std::thread::id());
}

TEST_F(StateWorkersTest, WhatTheWorkThrowsIsRethrownToTheOperation) {
    // The return type is spelled out because a body that only throws would deduce void; the void
    // case follows below.
    EXPECT_THROW(test::awaitTask(m_workers->run([](std::stop_token) -> int {
                     throw AppError::database("SQLite 执行失败: disk I/O error [SELECT 1]");
                 })),
                 AppError);
    try {
        test::awaitTask(m_workers->run([](std::stop_token) { throw std::runtime_error("worker"); }));
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "worker");
    }
}

TEST_F(StateWorkersTest, ReleaseStopsTheWorkWaitsForItAndTheOperationEndsWithoutTouchingTheState) {
    std::atomic<bool> started = false;
    std::atomic<bool> finished = false;
    auto task = m_workers->run([&](std::stop_token stop) {
        started = true;
        while (!stop.stop_requested()) {
            std::this_thread::yield();
        }
        finished = true;
        return 1;
    });
    // Without this wait release() could come before the work has begun, and the check of finished
    // would not show that release waits.
    while (!started) {
        std::this_thread::yield();
    }

    m_workers->release();
    EXPECT_TRUE(finished) << "release returns once the work has ended";
    EXPECT_TRUE(m_workers->isReleased());
    // The work did return 1, but the state was released before anyone awaited the task, so the
    // value is dropped.
    EXPECT_THROW(test::awaitTask(std::move(task)), StateReleased);
}

TEST_F(StateWorkersTest, AnOperationStoppedByItsOwnTokenSeesItsWorksCancellation) {
    std::stop_source own;
    own.request_stop();
    // The stop is requested before run() is called. If it did not reach the token given to the
    // work, the lambda would return normally and nothing would be thrown.
    EXPECT_THROW(test::awaitTask(m_workers->run(own.get_token(),
                                                [](std::stop_token stop) {
                                                    if (stop.stop_requested()) {
                                                        throw CancellationError();
                                                    }
                                                })),
                 CancellationError);
    // Stopping one operation must not spread to the token shared by the whole state.
    EXPECT_FALSE(m_workers->stopToken().stop_requested());
}

TEST_F(StateWorkersTest, AnAttemptHoldsTheValueOrTheFailuresTextAndLetsReleasePass) {
    const auto read = test::awaitTask(attempted(m_workers->run([](std::stop_token) { return 7; })));
    ASSERT_TRUE(read.succeeded());
    EXPECT_EQ(*read.value, 7);
    EXPECT_EQ(read.failureText(), std::nullopt);

    const auto busy = test::awaitTask(attempted(
        m_workers->run([](std::stop_token) -> int { throw AppError::busy("另一个任务正在运行。"); })));
    EXPECT_FALSE(busy.succeeded());
    EXPECT_TRUE(busy.busy);
    EXPECT_EQ(busy.failureText(), "另一个任务正在运行。");

    // An empty message is still a failure.
    const auto silent =
        test::awaitTask(attempted(m_workers->run([](std::stop_token) { throw std::runtime_error(""); })));
    EXPECT_FALSE(silent.succeeded());
    EXPECT_FALSE(silent.busy);
    // An optional holding "" differs from nullopt, which is what a success gives at the top of
    // this test.
    EXPECT_EQ(silent.failureText(), std::string());

    // Still running when the state is released, as in the test above.
    std::atomic<bool> started = false;
    auto pending = m_workers->run([&started](std::stop_token stop) {
        started = true;
        while (!stop.stop_requested()) {
            std::this_thread::yield();
        }
        return 1;
    });
    while (!started) {
        std::this_thread::yield();
    }
    m_workers->release();
    EXPECT_THROW(test::awaitTask(attempted(std::move(pending))), StateReleased);
}

TEST_F(StateWorkersTest, ARaisedFlagIsLoweredOnEveryPathButNotAfterRelease) {
    int lowered = 0;
    {
        RaisedFlag flag(m_workers->lifetime(), [&] { ++lowered; });
    }
    EXPECT_EQ(lowered, 1) << "lowered when the operation ends";

    {
        // Assigning over moved runs its first callback, so the count goes from 1 to 2. At the end
        // of the scope the replacement adds 10, giving 12, while the moved-from objects add
        // nothing.
        RaisedFlag first(m_workers->lifetime(), [&] { ++lowered; });
        RaisedFlag moved = std::move(first);
        moved = RaisedFlag(m_workers->lifetime(), [&] { lowered += 10; });
        EXPECT_EQ(lowered, 2) << "replacing a flag lowers the one it held, once";
    }
    EXPECT_EQ(lowered, 12);

    RaisedFlag held(m_workers->lifetime(), [&] { ++lowered; });
    m_workers->release();
    held.lower();
    EXPECT_EQ(lowered, 12) << "a released state is not touched";
}

} // namespace
} // namespace vellicor
