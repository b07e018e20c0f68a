#pragma once

namespace vellicor {

// What became of a run the minute scheduler asked for.
enum class ScheduledRunOutcome {
    // The run was started and has ended, or it failed (also before writing
    // its run row). The scheduler judges from the stored runs whether it
    // still counts as due.
    handled,
    // Another run held the engine's run slot: nothing was done, and the
    // next tick tries again.
    engineBusy,
};

} // namespace vellicor
