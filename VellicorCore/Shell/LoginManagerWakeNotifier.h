#pragma once

#include "Shell/WakeNotifier.h"

namespace vellicor {

// Listens for the login manager's PrepareForSleep signal on the system bus
// and reports the wake when it says sleep has ended. Main thread only.
class LoginManagerWakeNotifier final : public WakeNotifier {
    Q_OBJECT
public:
    explicit LoginManagerWakeNotifier(QObject* parent = nullptr);

    // The system bus is reachable and the subscription was accepted.
    bool isListening() const { return m_listening; }

private slots:
    void prepareForSleep(bool goingToSleep);

private:
    bool m_listening = false;
};

} // namespace vellicor
