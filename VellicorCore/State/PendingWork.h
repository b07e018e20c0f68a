#pragma once

#include "State/StateTimer.h"

#include <memory>
#include <stop_token>

namespace vellicor {

// Work of the state that waits for a delay and then runs (the delayed
// autosave): cancelling it drops the delay when it has not fired yet and
// asks the work it started to stop. Destroying it cancels it. Main thread only.
class PendingWork {
public:
    explicit PendingWork(std::unique_ptr<StateTimer> delay = nullptr);
    ~PendingWork();
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    // Installs the delay once the handle exists (its action may refer to this object).
    void setDelay(std::unique_ptr<StateTimer> delay);

    // The token the started work honours.
    std::stop_token stopToken() const { return m_stop.get_token(); }
    bool isCancelled() const { return m_stop.stop_requested(); }
    void cancel();

private:
    std::unique_ptr<StateTimer> m_delay;
    std::stop_source m_stop;
};

} // namespace vellicor
