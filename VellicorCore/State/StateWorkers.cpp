/*
 * Release sets the shared flag, then requests stop, then blocks until the pool drains, so work
 * ending meanwhile resumes its operation with StateReleased.
 */
#include "State/StateWorkers.h"

#include <stdexcept>

namespace vellicor {

StateWorkers::StateWorkers(std::shared_ptr<QThreadPool> pool)
    : m_pool(std::move(pool)) {
    if (!m_pool) {
        throw std::invalid_argument("the state needs a worker pool");
    }
}

StateWorkers::~StateWorkers() {
    release();
}

void StateWorkers::release() {
    if (m_lifetime->released) {
        return;
    }
    m_lifetime->released = true;
    m_stop.request_stop();
    m_pool->waitForDone();
}

} // namespace vellicor
