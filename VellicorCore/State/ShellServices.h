#pragma once

#include "Platform/AppInfoProvider.h"
#include "Platform/LaunchAtLoginService.h"
#include "Platform/Required.h"
#include "Platform/UpdateService.h"

namespace vellicor {

// The small desktop services the state holds beside the core services:
// login-item registration, the updater (which on Linux never updates) and
// the version information.
struct ShellServices {
    Required<const LaunchAtLoginService> launchAtLoginService;
    Required<UpdateService> updateService;
    AppInfoProvider appInfoProvider;
};

} // namespace vellicor
