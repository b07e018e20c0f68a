#pragma once

namespace vellicor {

// Start-up: the launch task runs once, and the content bootstrap (recovery,
// first reload, scheduler start) completes once per process.
struct StartupState {
    // The launch task's first pass has not finished.
    bool isBootstrappingApp = true;
    bool didBootstrap = false;
    bool didFinishContentBootstrap = false;

    bool operator==(const StartupState&) const = default;
};

} // namespace vellicor
