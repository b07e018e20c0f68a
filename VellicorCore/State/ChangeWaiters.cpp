/*
 * Parks coroutine handles and resumes them in rounds, from a queued event or directly on release.
 */
#include "State/ChangeWaiters.h"

#include "State/StateReleased.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

namespace vellicor {

void ChangeWaiters::Change::await_resume() const {
    if (m_owner->m_released) {
        throw StateReleased{};
    }
}

void ChangeWaiters::wake() {
    if (m_wakeQueued || m_released) {
        return;
    }
    m_wakeQueued = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // Cleared before resuming, so a wake made by a resumed waiter queues another turn.
            m_wakeQueued = false;
            resumeAll();
        },
        Qt::QueuedConnection);
}

void ChangeWaiters::release() {
    // Set first: await_resume reads it to throw.
    m_released = true;
    resumeAll();
}

void ChangeWaiters::resumeAll() {
    // A resumed waiter may wait again: it joins the next round.
    auto waiters = std::exchange(m_waiters, {});
    for (auto waiting : waiters) {
        waiting.resume();
    }
}

} // namespace vellicor
