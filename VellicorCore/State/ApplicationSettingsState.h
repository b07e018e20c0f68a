#pragma once

#include "Platform/Clock.h"

#include <optional>
#include <string>

namespace vellicor {

// The application settings being edited, the start of local execution, and
// the mirrors of the updater (on Linux: cannot check, both automatic
// settings on).
struct ApplicationSettingsState {
    bool launchAtLoginEnabled = false;
    // The Unpaywall contact e-mail being edited.
    std::string unpaywallEmail;
    // A save of it asked on the report settings page runs; why the last
    // one was refused (cleared when another starts).
    bool isSavingContactEmail = false;
    std::optional<std::string> contactEmailSaveError;
    // The first run of the local scheduler: the construction time until the
    // launch reads the stored one.
    Date localExecutionStartedAt{};
    bool canCheckForUpdates = false;
    bool automaticallyChecksForUpdates = true;
    bool automaticallyDownloadsUpdates = true;

    bool operator==(const ApplicationSettingsState&) const = default;
};

} // namespace vellicor
