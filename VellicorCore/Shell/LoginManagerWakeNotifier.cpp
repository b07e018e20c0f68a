/*
 * Subscribes once, in the constructor, and turns matching bus signals into woke(); without a
 * system bus it stays silent and isListening() stays false.
 */
#include "Shell/LoginManagerWakeNotifier.h"

#include <QDBusConnection>

namespace vellicor {

LoginManagerWakeNotifier::LoginManagerWakeNotifier(QObject* parent)
    : WakeNotifier(parent) {
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return;
    }
    m_listening =
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
}

void LoginManagerWakeNotifier::prepareForSleep(bool goingToSleep) {
    // The signal comes twice per sleep: true before it, false after it, so false alone means a
    // wake.
    if (!goingToSleep) {
        emit woke();
    }
}

} // namespace vellicor
