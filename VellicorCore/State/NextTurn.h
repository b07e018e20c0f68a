#pragma once

#include <coroutine>
#include <memory>

namespace vellicor {

// Awaited by a coroutine of the state that must let the caller's step end
// first: resumes it on the next turn of the main thread's event loop, and
// ends it with StateReleased when `alive` was cleared meanwhile (the state
// is going away). Await a named value: GCC 12 destroys a temporary of a
// co_await expression twice.
struct NextTurn {
    std::shared_ptr<const bool> alive;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const;
    void await_resume() const;
};

} // namespace vellicor
