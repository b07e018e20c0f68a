#pragma once

#include <memory>

#include <QObject>

namespace vellicor {

class StateTimers;

// Says when the computer has woken from sleep. Main thread only.
class WakeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WakeNotifier() override = default;

    // The login manager's word on the system bus where there is one;
    // otherwise the clock-jump detector over `timers`, which must outlive it.
    static std::unique_ptr<WakeNotifier> forThisSystem(StateTimers& timers);

signals:
    void woke();
};

} // namespace vellicor
