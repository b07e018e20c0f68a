#pragma once

namespace vellicor {

// A pending timer of the state. Destroying the handle cancels it: the action
// no longer runs. Main thread only.
class StateTimer {
public:
    virtual ~StateTimer() = default;
};

} // namespace vellicor
