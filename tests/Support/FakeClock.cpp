#include "Support/FakeClock.h"

namespace vellicor::test {

FakeClock::FakeClock(Date start)
    : m_state(std::make_shared<State>()) {
    m_state->now = start;
}

Date FakeClock::now() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

void FakeClock::set(Date date) {
    std::lock_guard lock(m_state->mutex);
    m_state->now = date;
}

void FakeClock::advance(std::chrono::milliseconds by) {
    std::lock_guard lock(m_state->mutex);
    m_state->now += by;
}

NowFunction FakeClock::function() const {
    return [state = m_state] {
        std::lock_guard lock(state->mutex);
        return state->now;
    };
}

} // namespace vellicor::test
