#include "Retrieval/RetryAfterDate.h"

#include "Platform/HttpResponse.h"

namespace vellicor {

std::optional<Date> retryAfterDate(const HttpResponse& response, Date now) {
    const auto retryAfter = response.retryAfter();
    if (!retryAfter) {
        return std::nullopt;
    }
    if (retryAfter->date) {
        return *retryAfter->date;
    }
    return retryAfter->until(now);
}

} // namespace vellicor
