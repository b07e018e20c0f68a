#pragma once

#include <stop_token>
#include <utility>

#include <qcoro/qcorotask.h>

namespace vellicor {

// One long-lived background task of the state (a prefetch, a Zotero sync,
// the tracking loop): the coroutine and the stop source it was started
// with. Cancelling asks it to stop; so does destroying the handle. The
// coroutine runs on until it sees the stop. Main thread only.
class BackgroundTask {
public:
    BackgroundTask(std::stop_source stop, QCoro::Task<> task)
        : m_stop(std::move(stop))
        , m_task(std::move(task)) {}
    ~BackgroundTask() { cancel(); }
    BackgroundTask(BackgroundTask&&) noexcept = default;
    BackgroundTask& operator=(BackgroundTask&& other) noexcept {
        if (this != &other) {
            cancel();
            m_stop = std::move(other.m_stop);
            m_task = std::move(other.m_task);
        }
        return *this;
    }

    void cancel() { m_stop.request_stop(); }
    bool isFinished() const { return m_task.isReady(); }
    // The task, for an operation that waits for it to end.
    QCoro::Task<>& task() { return m_task; }

private:
    std::stop_source m_stop;
    QCoro::Task<> m_task;
};

} // namespace vellicor
