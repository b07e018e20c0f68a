/*
 * Cancellation by call or by destruction takes the same path, and repeating it is harmless: the
 * timer is already gone and the stop already requested.
 */
#include "State/PendingWork.h"

namespace vellicor {

PendingWork::PendingWork(std::unique_ptr<StateTimer> delay)
    : m_delay(std::move(delay)) {}

PendingWork::~PendingWork() {
    cancel();
}

void PendingWork::setDelay(std::unique_ptr<StateTimer> delay) {
    m_delay = std::move(delay);
}

void PendingWork::cancel() {
    m_delay.reset();
    m_stop.request_stop();
}

} // namespace vellicor
