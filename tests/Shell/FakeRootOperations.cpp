/*
 * Counts each coroutine operation as it is called, then ends it at once or, for create, rename and
 * delete, parks it at one shared gate.
 */
#include "FakeRootOperations.h"

#include <qcoro/qcorofuture.h>

namespace vellicor::test {

QCoro::Task<> FakeRootOperations::held() {
    if (!holdActions) {
        co_return;
    }
    if (!m_gate) {
        m_gate.emplace();
        m_gate->start();
    }
    // The future is taken before suspending, because a release resets m_gate while this coroutine
    // still waits.
    auto future = m_gate->future();
    co_await future;
}

void FakeRootOperations::releaseActions() {
    if (m_gate) {
        // Finishing comes first: a QPromise destroyed unfinished cancels its future instead.
        m_gate->finish();
        m_gate.reset();
    }
}

QCoro::Task<> FakeRootOperations::createWorkflow() {
    ++createCount;
    co_await held();
}

QCoro::Task<> FakeRootOperations::renameCurrentWorkflow() {
    ++renameCount;
    co_await held();
}

QCoro::Task<> FakeRootOperations::presentDeleteCurrentWorkflow() {
    ++presentDeleteCount;
    co_return;
}

QCoro::Task<> FakeRootOperations::deleteCurrentWorkflow() {
    ++deleteCount;
    co_await held();
}

QCoro::Task<> FakeRootOperations::refreshDashboardProgress() {
    ++progressCount;
    co_return;
}

QCoro::Task<> FakeRootOperations::refreshTopicTracking() {
    ++trackingCount;
    co_return;
}

} // namespace vellicor::test
