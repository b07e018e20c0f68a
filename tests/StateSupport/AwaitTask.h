#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QEventLoop>
#include <qcoro/qcorotask.h>

namespace vellicor::test {

namespace detail {

template <class T>
struct AwaitedOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool finished = false;
};

// A free coroutine, not a lambda: a lambda coroutine's captures die with the
// temporary closure while the coroutine is suspended.
template <class T>
QCoro::Task<> finishAwaitedTask(QCoro::Task<T> task, AwaitedOutcome<T>& outcome, QEventLoop& loop) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.value.emplace(true);
        } else {
            auto value = co_await task;
            outcome.value.emplace(std::move(value));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.finished = true;
    loop.quit();
}

} // namespace detail

// Runs the event loop until `task` finishes, then returns its value or
// rethrows what it threw (QCoro::waitFor never returns when the task throws).
// Call on the main thread of a test that has a QCoreApplication.
template <class T>
T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    detail::AwaitedOutcome<T> outcome;
    auto watcher = detail::finishAwaitedTask(std::move(task), outcome, loop);
    if (!outcome.finished) {
        loop.exec();
    }
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome.value);
    }
}

// Delivers the queued calls and events, and those they queue in turn: the
// changes announced "on the next turn" have then been announced. Never waits.
void drainEvents();

} // namespace vellicor::test
