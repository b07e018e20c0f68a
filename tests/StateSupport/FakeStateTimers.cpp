/*
 * Keeps single-shot timers in one ordered map and runs them only inside advance. Destroying a
 * handle erases its entry, which cancels a timer that has not run.
 */
#include "StateSupport/FakeStateTimers.h"

#include <cstdint>
#include <map>
#include <utility>

namespace vellicor::test {

struct FakeStateTimers::Timers {
    // Keyed by (due time, start order): the next timer to run comes first.
    std::map<std::pair<Date, std::uint64_t>, std::function<void()>> pending;
    // Makes keys unique: without it, a second timer due at the same time would not be inserted.
    std::uint64_t nextOrder = 0;
};

class FakeStateTimers::Handle final : public StateTimer {
public:
    Handle(std::weak_ptr<Timers> timers, std::pair<Date, std::uint64_t> key)
        : m_timers(std::move(timers))
        , m_key(key) {}
    ~Handle() override {
        if (const auto timers = m_timers.lock()) {
            timers->pending.erase(m_key);
        }
    }

private:
    std::weak_ptr<Timers> m_timers;
    std::pair<Date, std::uint64_t> m_key;
};

FakeStateTimers::FakeStateTimers(FakeClock clock)
    : m_clock(std::move(clock))
    , m_timers(std::make_shared<Timers>()) {}

std::unique_ptr<StateTimer> FakeStateTimers::startSingleShot(std::chrono::milliseconds delay,
                                                             std::function<void()> action) {
    const auto key = std::make_pair(m_clock.now() + delay, m_timers->nextOrder++);
    m_timers->pending.emplace(key, std::move(action));
    return std::make_unique<Handle>(m_timers, key);
}

void FakeStateTimers::advance(std::chrono::milliseconds by) {
    const Date target = m_clock.now() + by;
    while (!m_timers->pending.empty() && m_timers->pending.begin()->first.first <= target) {
        // Taken out before it runs, so the action may start timers or destroy its own handle. In
        // advance(200ms), an action at 100ms that starts a 50ms timer sees that one run too, at
        // 150ms.
        auto next = m_timers->pending.extract(m_timers->pending.begin());
        m_clock.set(next.key().first);
        next.mapped()();
    }
    m_clock.set(target);
}

std::size_t FakeStateTimers::pendingCount() const {
    return m_timers->pending.size();
}

} // namespace vellicor::test
