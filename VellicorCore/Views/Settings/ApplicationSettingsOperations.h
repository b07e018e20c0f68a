#pragma once

namespace vellicor {

// What the application settings page asks of the state, the updater and the
// desktop. Each call returns at once; outcomes reach the user as the state's
// banners. Tests answer with a recording fake. Main thread only.
class ApplicationSettingsOperations {
public:
    virtual ~ApplicationSettingsOperations() = default;

    // Sets the login switch and asks for the delayed save that applies it.
    virtual void setLaunchAtLogin(bool enabled) = 0;
    // Write the updater's setting, then copy its readings back.
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool enabled) = 0;
    // Copies the updater's readings into the state (each time the page shows).
    virtual void syncUpdateSettings() = 0;
    virtual void checkForUpdates() = 0;
    // Opens the feedback sheet with no message left from before.
    virtual void openFeedback() = 0;
    virtual void openApplicationDataFolder() = 0;
    // The PDF folder as entered, else the default report folder.
    virtual void openReportsFolder() = 0;
};

} // namespace vellicor
