#pragma once

#include "Platform/AppError.h"
#include "State/StateWorkers.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

namespace vellicor {

// What one step of an operation came to: its value, or the text of what it
// threw. A coroutine cannot co_await inside a catch handler, so operations
// take this value and decide afterwards (banner, reload, flag) instead of
// catching around every call themselves.
template <class Value>
struct Attempt {
    using Held = std::conditional_t<std::is_void_v<Value>, std::monostate, Value>;

    std::optional<Held> value;
    // what() of the failure; meaningful only when there is no value.
    std::string failure;
    // The failure was AppError::Kind::busy (the engine ran another run).
    bool busy = false;

    bool succeeded() const { return value.has_value(); }
    explicit operator bool() const { return succeeded(); }
    // The failure's text for a banner, absent on success.
    std::optional<std::string> failureText() const {
        if (succeeded()) {
            return std::nullopt;
        }
        return failure;
    }
};

// Awaits `task` and captures its value or failure. StateReleased is not a
// std::exception and passes through: an operation resuming after release
// ends without touching the state.
template <class Value>
QCoro::Task<Attempt<Value>> attempted(QCoro::Task<Value> task) {
    Attempt<Value> outcome;
    try {
        if constexpr (std::is_void_v<Value>) {
            co_await std::move(task);
            outcome.value.emplace();
        } else {
            outcome.value.emplace(co_await std::move(task));
        }
    } catch (const AppError& failure) {
        outcome.failure = failure.what();
        outcome.busy = failure.kind() == AppError::Kind::busy;
    } catch (const std::exception& failure) {
        outcome.failure = failure.what();
    }
    co_return outcome;
}

// A busy flag raised for the length of one operation. Lowered when it goes
// out of scope on every path (return, failure, an exception), but not when
// the state was released meanwhile: then nothing of the state is touched.
class RaisedFlag {
public:
    RaisedFlag(std::shared_ptr<const StateWorkers::Lifetime> lifetime, std::function<void()> lower)
        : m_lifetime(std::move(lifetime))
        , m_lower(std::move(lower)) {}
    RaisedFlag(RaisedFlag&& other) noexcept
        : m_lifetime(std::move(other.m_lifetime))
        , m_lower(std::exchange(other.m_lower, nullptr)) {}
    RaisedFlag& operator=(RaisedFlag&& other) noexcept {
        if (this != &other) {
            lower();
            m_lifetime = std::move(other.m_lifetime);
            m_lower = std::exchange(other.m_lower, nullptr);
        }
        return *this;
    }
    RaisedFlag(const RaisedFlag&) = delete;
    RaisedFlag& operator=(const RaisedFlag&) = delete;
    ~RaisedFlag() { lower(); }

    // Lowers the flag now (before the operation's last steps).
    void lower() {
        if (m_lower && m_lifetime && !m_lifetime->released) {
            m_lower();
        }
        m_lower = nullptr;
    }

private:
    std::shared_ptr<const StateWorkers::Lifetime> m_lifetime;
    std::function<void()> m_lower;
};

} // namespace vellicor
