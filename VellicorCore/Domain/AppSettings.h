#pragma once

#include "Platform/JsonFwd.h"

#include <optional>
#include <string>

namespace vellicor {

// The settings of the application as a whole (rows of the `settings` table).
struct AppSettings {
    bool launchAtLogin = false;
    bool onboardingCompleted = false;
    // The workflow selected in the main window; absent when none.
    std::optional<std::string> selectedWorkflowID;
    // Contact address sent with every Unpaywall request.
    std::string unpaywallEmail;

    bool operator==(const AppSettings&) const = default;
};

// Keys are the field names; only selectedWorkflowID is optional.
void to_json(Json& json, const AppSettings& settings);
void from_json(const Json& json, AppSettings& settings);

} // namespace vellicor
