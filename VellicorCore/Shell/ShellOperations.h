#pragma once

namespace vellicor {

// The operations of the application state that the tray menu, the
// menu-bar panel and the launch read or start. Each returns at once: a run
// goes on in the state, and its outcome reaches the user through the
// state's banners. Main thread only.
class ShellOperations {
public:
    virtual ~ShellOperations() = default;

    // Starts a fetch, or a report run, of the selected workflow.
    virtual void runFetchNow() = 0;
    virtual void runDigestNow() = 0;
    // Asks the updater to check; the outcome is a banner.
    virtual void checkForUpdates() = 0;
    // Copies the updater's readings (whether it can check now, its two
    // automatic settings) into the published state.
    virtual void syncUpdateSettings() = 0;
};

} // namespace vellicor
