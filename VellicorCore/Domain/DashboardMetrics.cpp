/*
 * Decodes the latest fetch run's stats text anew on each call; the metrics keep no decoded copy.
 */
#include "Domain/DashboardMetrics.h"
#include "Platform/Json.h"

namespace vellicor {

std::optional<FetchSummary> DashboardMetrics::latestFetchSummary() const {
    if (!latestFetch || !latestFetch->statsJSON) {
        return std::nullopt;
    }
    return decodeJSON<FetchSummary>(*latestFetch->statsJSON);
}

} // namespace vellicor
