#pragma once

#include "Cloud/CloudPoolSnapshot.h"
#include "Platform/Clock.h"

#include <optional>
#include <string>

namespace vellicor {

// The cloud model pool of the signed-in account: the last loaded pool and
// quota, when it was loaded, and the last failure.
struct CloudPoolState {
    std::optional<CloudPoolSnapshot> cloudPoolSnapshot;
    std::optional<Date> cloudPoolUpdatedAt;
    std::optional<std::string> cloudPoolError;
    bool isLoadingCloudPool = false;

    bool operator==(const CloudPoolState&) const = default;
};

} // namespace vellicor
