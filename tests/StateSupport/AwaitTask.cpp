#include "StateSupport/AwaitTask.h"

#include <QCoreApplication>

namespace vellicor::test {

void drainEvents() {
    // A queued call may queue another (a store's change is re-announced by
    // the state a turn later); a few rounds deliver every such chain.
    for (int round = 0; round < 16; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace vellicor::test
