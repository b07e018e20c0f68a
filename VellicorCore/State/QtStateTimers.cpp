#include "State/QtStateTimers.h"

#include <cstdint>
#include <map>

#include <QObject>
#include <QPointer>
#include <QTimerEvent>

namespace vellicor {

// Runs the timers as timer events of one object, so cancelling or firing
// never deletes a Qt object while it delivers a signal. A handle names its
// timer by a serial number of its own, never by the Qt timer id: Qt hands a
// freed id to the next timer, so a handle of a timer that has fired would
// otherwise cancel whichever timer took its id (typically the one its own
// action just started).
class QtStateTimers::Host final : public QObject {
public:
    std::uint64_t start(std::chrono::milliseconds delay, std::function<void()> action) {
        const int id = startTimer(delay, Qt::PreciseTimer);
        if (id == 0) {
            return 0;
        }
        const std::uint64_t serial = ++m_lastSerial;
        m_timers.emplace(id, Timer{serial, std::move(action)});
        return serial;
    }

    void cancel(std::uint64_t serial) {
        for (auto timer = m_timers.begin(); timer != m_timers.end(); ++timer) {
            if (timer->second.serial == serial) {
                killTimer(timer->first);
                m_timers.erase(timer);
                return;
            }
        }
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const auto found = m_timers.find(event->timerId());
        if (found == m_timers.end()) {
            return;
        }
        killTimer(found->first);
        auto action = std::move(found->second.action);
        m_timers.erase(found);
        action();
    }

private:
    struct Timer {
        std::uint64_t serial;
        std::function<void()> action;
    };
    // By Qt timer id: the few timers that are waiting.
    std::map<int, Timer> m_timers;
    std::uint64_t m_lastSerial = 0;
};

class QtStateTimers::Handle final : public StateTimer {
public:
    Handle(Host* host, std::uint64_t serial)
        : m_host(host)
        , m_serial(serial) {}
    ~Handle() override {
        if (m_host) {
            m_host->cancel(m_serial);
        }
    }

private:
    QPointer<Host> m_host;
    std::uint64_t m_serial;
};

QtStateTimers::QtStateTimers()
    : m_host(std::make_unique<Host>()) {}

QtStateTimers::~QtStateTimers() = default;

std::unique_ptr<StateTimer> QtStateTimers::startSingleShot(std::chrono::milliseconds delay,
                                                           std::function<void()> action) {
    const auto serial = m_host->start(delay, std::move(action));
    return std::make_unique<Handle>(m_host.get(), serial);
}

} // namespace vellicor
