/*
 * Converts between a Date and its stored text form, one function for each direction. Reading moves
 * a single position through the text: each helper advances it only when it matched, and the first
 * mismatch ends the whole read with nothing. Field ranges are checked once the text has been fully
 * consumed, and the range of Date last, before the fraction is added.
 */
#include "Platform/Timestamp.h"

#include <cstdio>

namespace vellicor {

namespace {

using namespace std::chrono;

// Leaves both `pos` and `out` untouched on failure, since digits are gathered in a local first.
// Signs and blanks are not digits, so "+5" fails.
bool readDigits(std::string_view text, size_t& pos, size_t count, int& out) {
    if (pos + count > text.size()) {
        return false;
    }
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::string formatTimestamp(Date date) {
    // Rounds towards the past, not towards zero, so times before 1970 work too: one nanosecond
    // before the epoch becomes 1969-12-31T23:59:59.999Z, and `ms - dayStart` is never negative.
    const auto ms = floor<milliseconds>(date);
    const auto dayStart = floor<days>(ms);
    const year_month_day ymd{dayStart};
    const hh_mm_ss<milliseconds> hms{ms - dayStart};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
    return buffer;
}

std::optional<Date> parseTimestamp(std::string_view text) {
    size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, d) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, s) || !expect(text, pos, '.')) {
        return std::nullopt;
    }
    long long nanos = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Digits after the ninth are counted but not added, so `nanos` cannot overflow before the
        // count is checked.
        if (digits < 9) {
            nanos = nanos * 10 + (text[pos] - '0');
        }
        ++digits;
        ++pos;
    }
    if (digits == 0 || digits > 9) {
        return std::nullopt;
    }
    // Scales the fraction to nanoseconds: ".5" reads as 5 with one digit, and eight
    // multiplications make it 500000000.
    for (size_t i = digits; i < 9; ++i) {
        nanos *= 10;
    }
    int offsetMinutes = 0;
    if (expect(text, pos, 'Z')) {
        offsetMinutes = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om) ||
            oh > 23 || om > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-05:30" gives -330, and subtracting that
        // below moves the time 330 minutes later, to UTC.
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // `ok()` knows month lengths and leap years, so 30 February is refused. A leap second written
    // as 60 is refused as well.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    // A Date counts nanoseconds in 64 bits (years 1677 to 2262); refuse what it cannot hold.
    const sys_seconds wholeSeconds =
        sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - minutes{offsetMinutes};
    // One second is held back at each end because up to 999999999 nanoseconds are added after this
    // check.
    const auto limit = duration_cast<seconds>(Date::duration::max()).count() - 1;
    if (wholeSeconds.time_since_epoch().count() > limit || wholeSeconds.time_since_epoch().count() < -limit) {
        return std::nullopt;
    }
    return time_point_cast<Date::duration>(wholeSeconds) + nanoseconds{nanos};
}

} // namespace vellicor
