#pragma once

#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

// The account's monthly token quota of the cloud model pool.
struct SharedCloudQuota {
    std::int64_t usedTokens = 0;
    std::int64_t reservedTokens = 0; // counted as used
    std::optional<std::int64_t> remainingTokens;
    std::optional<std::int64_t> remainingRequests;
    std::string resetsAt; // the next reset, ISO 8601 text as sent
    std::optional<std::int64_t> tokenLimit;

    bool operator==(const SharedCloudQuota&) const = default;
};

// Reads the field names as keys; the optional fields may be missing or null.
void from_json(const Json& json, SharedCloudQuota& quota);

} // namespace vellicor
