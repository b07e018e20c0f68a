#pragma once

#include "State/StateTimer.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vellicor {

// Delays of the state (the delayed autosave, polling loops), injected so
// tests move time themselves. Main thread only.
class StateTimers {
public:
    virtual ~StateTimers() = default;

    // Runs `action` once on the main thread after `delay`, unless the
    // returned handle is destroyed first. The action may destroy the handle.
    virtual std::unique_ptr<StateTimer> startSingleShot(std::chrono::milliseconds delay,
                                                        std::function<void()> action) = 0;
};

} // namespace vellicor
