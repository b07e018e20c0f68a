#pragma once

#include "Platform/Clock.h"

#include <optional>

namespace vellicor {

struct HttpResponse;

// When a response's "Retry-After" lets us ask again: a number of seconds
// counts from `now` (negative or not-a-number as 0), an HTTP date is taken as
// it is; either is held to at most HttpRetryAfter::maximumDelay (a day) after
// `now`. A missing or unreadable value gives nothing. Shared by the Unpaywall
// client and the PDF download.
std::optional<Date> retryAfterDate(const HttpResponse& response, Date now);

} // namespace vellicor
