#pragma once

#include <vector>

#include <qcoro/qcorotask.h> // std::coroutine_handle

class QObject;

namespace vellicor {

// The coroutines of the state that wait for something to change (work that
// ended, a pause or a time limit that passed) and then look again. `wake`
// resumes every waiter on the next turn of the event loop (several calls
// before that turn wake them once); `release` resumes them at once and they
// end with StateReleased, while the state still stands. A queued wake is
// dropped with the owner given as context. Main thread only.
class ChangeWaiters {
public:
    explicit ChangeWaiters(QObject& context)
        : m_context(&context) {}
    ChangeWaiters(const ChangeWaiters&) = delete;
    ChangeWaiters& operator=(const ChangeWaiters&) = delete;

    // Resumes on a later turn after `wake`; StateReleased once released.
    class Change {
    public:
        explicit Change(ChangeWaiters& owner)
            : m_owner(&owner) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) const { m_owner->m_waiters.push_back(waiting); }
        void await_resume() const;

    private:
        ChangeWaiters* m_owner;
    };
    // Await a named value: GCC 12 destroys a temporary of a co_await
    // expression twice.
    Change next() { return Change(*this); }

    // Wakes every waiter on the next turn; nothing once released.
    void wake();
    // Ends every wait now, with StateReleased.
    void release();

private:
    void resumeAll();

    QObject* m_context;
    std::vector<std::coroutine_handle<>> m_waiters;
    bool m_wakeQueued = false;
    bool m_released = false;
};

} // namespace vellicor
