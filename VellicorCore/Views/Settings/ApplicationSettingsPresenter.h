#pragma once

#include <string>

#include <QString>

namespace vellicor {

struct ApplicationSettingsState;

// What the update service and the program itself answer, read by the
// factory: whether the updater has a feed address / is fully configured
// (feed and key), and the version shown.
struct ApplicationUpdaterAnswers {
    bool hasFeedURL = false;
    bool configured = false;
    std::string combinedVersion;

    bool operator==(const ApplicationUpdaterAnswers&) const = default;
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
    static ApplicationSettingsView present(const ApplicationSettingsState& settings,
                                           const ApplicationUpdaterAnswers& updater);
};

} // namespace vellicor
