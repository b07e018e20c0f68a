/*
 * Turns the text of a "Retry-After" field into a bounded wait. HttpRetryAfter::parse trims the
 * text and tries it as a number, then as a date, and sets just the member that matched. delay
 * reduces either form to seconds between 0 and maximumDelay, and until adds that result to the
 * same `now`. Odd numbers such as "-5" or "inf" pass through parsing unchanged and are only
 * bounded in delay, so code that reads `seconds` directly must expect them.
 */
#include "Platform/HttpRetryAfter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vellicor {

namespace {

std::string_view trimmedSpaces(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// std::from_chars accepts a leading "-" but no "+", so one "+" is removed by hand. Without the
// check after it, "+-5" would read as -5.
std::optional<double> parseWholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "12 s" gives nothing. So does "1e999", which a
    // double cannot hold.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Demands exactly `count` digits, so signs and blanks are refused; with at most four digits, as
// used below, the int cannot overflow.
std::optional<int> parseDigits(std::string_view text, std::size_t count) {
    if (text.size() != count) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<Date> parseHTTPDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": fixed positions, 29 characters.
    static constexpr std::array<std::string_view, 7> weekdays = {"Mon", "Tue", "Wed", "Thu",
                                                                 "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length is tested first, which keeps every fixed index and substr below within the text.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text[25] != ' ') {
        return std::nullopt;
    }
    const auto zone = text.substr(26);
    if (zone != "GMT" && zone != "UTC") {
        return std::nullopt;
    }
    // The weekday must be one of the seven names, but it is not compared with the calendar day.
    bool knownWeekday = false;
    for (auto weekday : weekdays) {
        knownWeekday = knownWeekday || weekday == text.substr(0, 3);
    }
    // 0 stays as the mark for a month name that matched nothing.
    unsigned month = 0;
    for (unsigned index = 0; index < months.size(); ++index) {
        if (months[index] == text.substr(8, 3)) {
            month = index + 1;
        }
    }
    const auto day = parseDigits(text.substr(5, 2), 2);
    const auto year = parseDigits(text.substr(12, 4), 4);
    const auto hour = parseDigits(text.substr(17, 2), 2);
    const auto minute = parseDigits(text.substr(20, 2), 2);
    const auto second = parseDigits(text.substr(23, 2), 2);
    if (!knownWeekday || month == 0 || !day || !year || !hour || !minute || !second || *hour > 23 ||
        *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day calendarDay{std::chrono::year(*year), std::chrono::month(month),
                                                  std::chrono::day(static_cast<unsigned>(*day))};
    // Catches days the month does not have, such as 00, 31 Apr or 29 Feb outside a leap year.
    if (!calendarDay.ok()) {
        return std::nullopt;
    }
    // Counted in whole seconds first: any four-digit year fits there, while
    // the clock's nanoseconds only reach from 1677 to 2262. A leap second
    // reads as the next second, as the clock cannot hold it.
    const std::chrono::sys_seconds instant = std::chrono::sys_days(calendarDay) + std::chrono::hours(*hour) +
                                             std::chrono::minutes(*minute) + std::chrono::seconds(*second);
    // Rounded inwards, to whole seconds the clock can hold, so the conversion to its finer unit at
    // the end cannot overflow.
    constexpr auto earliest = std::chrono::ceil<std::chrono::seconds>(Date::min().time_since_epoch());
    constexpr auto latest = std::chrono::floor<std::chrono::seconds>(Date::max().time_since_epoch());
    if (instant.time_since_epoch() < earliest || instant.time_since_epoch() > latest) {
        return std::nullopt;
    }
    return Date(std::chrono::duration_cast<Date::duration>(instant.time_since_epoch()));
}

std::optional<HttpRetryAfter> HttpRetryAfter::parse(std::string_view headerValue) {
    const auto text = trimmedSpaces(headerValue);
    if (text.empty()) {
        return std::nullopt;
    }
    // A date starts with a weekday name, which is no number, so trying the number first cannot
    // swallow one.
    if (const auto seconds = parseWholeNumber(text)) {
        return HttpRetryAfter{.seconds = *seconds, .date = std::nullopt};
    }
    if (const auto date = parseHTTPDate(text)) {
        return HttpRetryAfter{.seconds = std::nullopt, .date = *date};
    }
    return std::nullopt;
}

std::chrono::duration<double> HttpRetryAfter::delay(Date now) const {
    constexpr double longest = std::chrono::duration<double>(maximumDelay).count();
    double wait = 0;
    // If a caller has set both members, the seconds win.
    if (seconds) {
        wait = *seconds;
    } else if (date) {
        // The two instants may lie further apart than the clock's range (a
        // date in 1678 seen from today), so the difference is taken only
        // when it fits; a later one beyond that is simply "very long".
        const auto later = date->time_since_epoch().count();
        const auto earlier = now.time_since_epoch().count();
        using Count = decltype(later);
        if (later <= earlier) {
            // The test is later - earlier > max, rearranged so that it cannot overflow itself.
            // With a maximum of 127, earlier = -100 and later = 50, the bound is 27; 50 exceeds
            // it, as the difference of 150 would not fit. When earlier is not negative, the
            // difference is no larger than later and fits.
            wait = 0;
        } else if (earlier < 0 && later > std::numeric_limits<Count>::max() + earlier) {
            wait = longest;
        } else {
            wait = std::chrono::duration<double>(Date::duration(later - earlier)).count();
        }
    }
    // NaN has to go before std::min, which would return it because every comparison with NaN is
    // false.
    if (std::isnan(wait) || wait < 0) {
        wait = 0;
    }
    // Also bounds absurd numbers ("1e300", "inf") so the clock arithmetic cannot overflow.
    return std::chrono::duration<double>(std::min(wait, longest));
}

Date HttpRetryAfter::until(Date now) const {
    const auto wait = std::chrono::duration_cast<Date::duration>(delay(now));
    // Subtracts from the maximum because now + wait could overflow; delay allows at most a day, so
    // the subtraction is harmless. An instant one hour before the clock's end with a two-hour wait
    // gives Date::max().
    if (now > Date::max() - wait) {
        return Date::max();
    }
    return now + wait;
}

} // namespace vellicor
