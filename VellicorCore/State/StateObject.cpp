#include "State/StateObject.h"

#include <QMetaObject>
#include <QThread>

namespace vellicor {

StateObject::StateObject(QObject* parent)
    : QObject(parent) {}

void StateObject::announceChange() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_announcementPending) {
        return;
    }
    m_announcementPending = true;
    // Queued with this object as context: a call still waiting when the
    // object is destroyed is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcementPending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

} // namespace vellicor
