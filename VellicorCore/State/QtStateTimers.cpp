#include "State/QtStateTimers.h"

#include <map>

#include <QObject>
#include <QPointer>
#include <QTimerEvent>

namespace vellicor {

// Runs the timers as timer events of one object, so cancelling or firing
// never deletes a Qt object while it delivers a signal.
class QtStateTimers::Host final : public QObject {
public:
    int start(std::chrono::milliseconds delay, std::function<void()> action) {
        const int id = startTimer(delay, Qt::PreciseTimer);
        if (id != 0) {
            m_actions.emplace(id, std::move(action));
        }
        return id;
    }

    void cancel(int id) {
        if (m_actions.erase(id) > 0) {
            killTimer(id);
        }
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        const auto found = m_actions.find(event->timerId());
        if (found == m_actions.end()) {
            return;
        }
        killTimer(found->first);
        auto action = std::move(found->second);
        m_actions.erase(found);
        action();
    }

private:
    std::map<int, std::function<void()>> m_actions;
};

class QtStateTimers::Handle final : public StateTimer {
public:
    Handle(Host* host, int id)
        : m_host(host)
        , m_id(id) {}
    ~Handle() override {
        if (m_host) {
            m_host->cancel(m_id);
        }
    }

private:
    QPointer<Host> m_host;
    int m_id;
};

QtStateTimers::QtStateTimers()
    : m_host(std::make_unique<Host>()) {}

QtStateTimers::~QtStateTimers() = default;

std::unique_ptr<StateTimer> QtStateTimers::startSingleShot(std::chrono::milliseconds delay,
                                                           std::function<void()> action) {
    const int id = m_host->start(delay, std::move(action));
    return std::make_unique<Handle>(m_host.get(), id);
}

} // namespace vellicor
