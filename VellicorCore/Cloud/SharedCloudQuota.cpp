/*
 * Decodes the quota part of the pool reply; the caller's object is replaced only after the
 * required keys were read.
 */
#include "Cloud/SharedCloudQuota.h"

#include "Platform/Json.h"

namespace vellicor {

void from_json(const Json& json, SharedCloudQuota& quota) {
    SharedCloudQuota result;
    result.usedTokens = jsonRequired<std::int64_t>(json, "usedTokens");
    result.reservedTokens = jsonRequired<std::int64_t>(json, "reservedTokens");
    // An absent count stays empty, distinct from 0, which would mean nothing is left.
    result.remainingTokens = jsonOptional<std::int64_t>(json, "remainingTokens");
    result.remainingRequests = jsonOptional<std::int64_t>(json, "remainingRequests");
    result.resetsAt = jsonRequired<std::string>(json, "resetsAt");
    result.tokenLimit = jsonOptional<std::int64_t>(json, "tokenLimit");
    quota = std::move(result);
}

} // namespace vellicor
