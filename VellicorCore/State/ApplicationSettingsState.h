#pragma once

#include "Platform/Clock.h"

#include <string>

namespace vellicor {

// The application settings being edited, the start of local execution, and
// the mirrors of the updater (on Linux: cannot check, both automatic
// settings on).
struct ApplicationSettingsState {
    bool launchAtLoginEnabled = false;
    // The Unpaywall contact e-mail being edited.
    std::string unpaywallEmail;
    // The first run of the local scheduler: the construction time until the
    // launch reads the stored one.
    Date localExecutionStartedAt{};
    bool canCheckForUpdates = false;
    bool automaticallyChecksForUpdates = true;
    bool automaticallyDownloadsUpdates = true;

    bool operator==(const ApplicationSettingsState&) const = default;
};

} // namespace vellicor
