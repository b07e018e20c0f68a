#include "Retrieval/RetryAfterDate.h"

#include "Platform/HttpResponse.h"

namespace vellicor {

std::optional<Date> retryAfterDate(const HttpResponse& response, Date now) {
    const auto retryAfter = response.retryAfter();
    if (!retryAfter) {
        return std::nullopt;
    }
    if (!retryAfter->date) {
        return retryAfter->until(now);
    }
    // Held to a day ahead: a date centuries away would otherwise shut a host
    // or the Unpaywall gate for good.
    const auto longest = std::chrono::duration_cast<Date::duration>(HttpRetryAfter::maximumDelay);
    if (now <= Date::max() - longest && *retryAfter->date > now + longest) {
        return now + longest;
    }
    return *retryAfter->date;
}

} // namespace vellicor
