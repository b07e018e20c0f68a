#pragma once

#include "Domain/SidebarSection.h"

namespace vellicor {

// Navigation and presented sheets: the page the main window shows (every
// launch opens on the dashboard) and whether the first-run guide is shown.
struct NavigationState {
    SidebarSection selectedSection = SidebarSection::dashboard;
    bool onboardingPresented = false;

    bool operator==(const NavigationState&) const = default;
};

} // namespace vellicor
