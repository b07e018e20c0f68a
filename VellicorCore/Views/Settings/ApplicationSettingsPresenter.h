#pragma once

#include <optional>
#include <string>

#include <QString>

namespace vellicor {

class AppModel;

// What the application settings page reads of the state and the updater.
struct ApplicationSettingsSnapshot {
    static ApplicationSettingsSnapshot of(AppModel& model);

    bool launchAtLoginEnabled = false;
    bool canCheckForUpdates = false;
    bool automaticallyChecksForUpdates = false;
    bool automaticallyDownloadsUpdates = false;
    // The updater has a feed address / is fully configured (feed and key).
    bool hasFeedURL = false;
    bool updaterConfigured = false;
    std::string combinedVersion;

    bool operator==(const ApplicationSettingsSnapshot&) const = default;
};

// What the page shows.
struct ApplicationSettingsView {
    bool launchAtLogin = false;
    QString versionText;
    bool automaticChecks = false;
    bool automaticChecksEnabled = false;
    bool automaticDownloads = false;
    bool automaticDownloadsEnabled = false;
    QString updateCaption;
    bool checkNowEnabled = false;

    bool operator==(const ApplicationSettingsView&) const = default;
};

class ApplicationSettingsPresenter {
public:
    ApplicationSettingsPresenter() = delete;

    // Configured: updates keep the user's data; no update source at all:
    // updates come with the package; a source that cannot be used: later.
    static QString updateCaption(bool hasFeedURL, bool updaterConfigured);
    static ApplicationSettingsView present(const ApplicationSettingsSnapshot& snapshot);
};

} // namespace vellicor
