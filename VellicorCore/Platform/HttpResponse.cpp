/*
 * Reads the first "Retry-After" field; an absent and an unreadable one both give nothing.
 */
#include "Platform/HttpResponse.h"

namespace vellicor {

std::optional<HttpRetryAfter> HttpResponse::retryAfter() const {
    const auto value = headers.value("Retry-After");
    if (!value) {
        return std::nullopt;
    }
    return HttpRetryAfter::parse(*value);
}

} // namespace vellicor
