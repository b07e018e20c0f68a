/*
 * Resumes the waiting coroutine through a queued call on the application object, then throws
 * StateReleased if the alive flag has been cleared.
 */
#include "State/NextTurn.h"

#include "State/StateReleased.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vellicor {

void NextTurn::await_suspend(std::coroutine_handle<> waiting) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

void NextTurn::await_resume() const {
    if (!*alive) {
        throw StateReleased{};
    }
}

} // namespace vellicor
