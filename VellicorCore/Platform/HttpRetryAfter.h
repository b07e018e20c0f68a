#pragma once

#include "Platform/Clock.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace vellicor {

// A "Retry-After" value: either a number of seconds or an HTTP date. Each
// service applies its own rule to odd values (a negative number, a past
// date); the helpers give the common reading.
struct HttpRetryAfter {
    // The longest wait a server can impose: one answer must not stop work
    // for longer than a day, whatever date or number it names.
    static constexpr std::chrono::hours maximumDelay{24};

    std::optional<double> seconds; // set when the value was a number; as written, may be negative
    std::optional<Date> date;      // set when the value was an HTTP date

    // Reads the header value, trimmed of spaces and tabs: a whole decimal
    // number (fractions and exponents allowed) or an IMF-fixdate such as
    // "Sun, 06 Nov 1994 08:49:37 GMT". Anything else gives nothing.
    static std::optional<HttpRetryAfter> parse(std::string_view headerValue);

    // How long to wait from `now`: the seconds or the time until the date,
    // never negative (a negative or not-a-number value waits 0) and never
    // longer than maximumDelay.
    std::chrono::duration<double> delay(Date now) const;
    // The instant the wait ends: now + delay(now), held at the clock's last
    // instant rather than overflowing.
    Date until(Date now) const;

    bool operator==(const HttpRetryAfter&) const = default;
};

// An HTTP date in the IMF-fixdate form "EEE, dd MMM yyyy HH:mm:ss GMT"
// (zone "GMT" or "UTC"); nothing for any other text, and nothing for a date
// the clock cannot hold (before 1677-09-21 or after 2262-04-11).
std::optional<Date> parseHTTPDate(std::string_view text);

} // namespace vellicor
