/*
 * Runs a chain of passes in which each one schedules the next: check, refresh if busy, wait, check
 * again. Every pass carries the generation it began under, and stop() raises the current one, so
 * an older pass ends at its next comparison.
 */
#include "Shell/ProgressRefreshLoop.h"

#include "State/StateTimers.h"

#include <exception>

#include <QPointer>

namespace vellicor {

ProgressRefreshLoop::ProgressRefreshLoop(StateTimers& timers, std::function<bool()> isBusy,
                                         std::function<QCoro::Task<>()> refresh, QObject* parent)
    : QObject(parent)
    , m_timers(timers)
    , m_isBusy(std::move(isBusy))
    , m_refresh(std::move(refresh)) {}

void ProgressRefreshLoop::restart() {
    stop();
    m_running = true;
    check(m_generation);
}

void ProgressRefreshLoop::stop() {
    // A refresh still running finds its generation gone and schedules nothing.
    ++m_generation;
    m_timer.reset();
    m_running = false;
}

void ProgressRefreshLoop::check(std::uint64_t generation) {
    if (generation != m_generation) {
        return;
    }
    if (!m_isBusy()) {
        // An idle loop keeps polling, so a run that starts later is noticed within about one
        // interval.
        waitForNext(generation);
        return;
    }
    refreshThenWait(generation);
}

QCoro::Task<> ProgressRefreshLoop::refreshThenWait(std::uint64_t generation) {
    // The loop may be destroyed while the refresh is awaited, so members are touched afterwards
    // through this guarded pointer alone.
    QPointer<ProgressRefreshLoop> self(this);
    try {
        co_await m_refresh();
    } catch (const std::exception&) {
        // The next pass tries again.
    }
    if (self) {
        self->waitForNext(generation);
    }
}

void ProgressRefreshLoop::waitForNext(std::uint64_t generation) {
    if (generation != m_generation) {
        return;
    }
    m_timer = m_timers.startSingleShot(interval, [this, generation] { check(generation); });
}

} // namespace vellicor
