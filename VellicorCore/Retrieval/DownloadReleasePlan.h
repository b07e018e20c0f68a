#pragma once

#include "Platform/Clock.h"

#include <optional>
#include <set>
#include <string>

namespace vellicor {

// How a download gives its coordinator slot back: which hosts cool down,
// whether the long cool-down of a manual attempt on a high-risk host applies,
// and the earliest next start the hosts asked for.
struct DownloadReleasePlan {
    std::set<std::string> cooldownHosts;
    bool highRiskManualCooldown = false;
    std::optional<Date> minimumWaitUntil;

    bool operator==(const DownloadReleasePlan&) const = default;
};

} // namespace vellicor
