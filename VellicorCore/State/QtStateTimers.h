#pragma once

#include "State/StateTimers.h"

#include <memory>

namespace vellicor {

// The live timers: Qt timers of the main thread's event loop. Handles may
// outlive this object (they then cancel nothing). Main thread only.
class QtStateTimers final : public StateTimers {
public:
    QtStateTimers();
    ~QtStateTimers() override;
    QtStateTimers(const QtStateTimers&) = delete;
    QtStateTimers& operator=(const QtStateTimers&) = delete;

    std::unique_ptr<StateTimer> startSingleShot(std::chrono::milliseconds delay,
                                                std::function<void()> action) override;

private:
    class Host;
    class Handle;
    std::unique_ptr<Host> m_host;
};

} // namespace vellicor
