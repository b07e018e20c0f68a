#pragma once

namespace vellicor {

// What fills the main window: the loading screen while the state starts,
// the first-run guide, or the sidebar with the pages.
enum class RootPhase { loading, onboarding, mainNavigation };

} // namespace vellicor
