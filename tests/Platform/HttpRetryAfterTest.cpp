/*
 * Checks how HttpRetryAfter turns a header text into a number of seconds or a date, and then into
 * a wait measured from a given now. parse keeps the value as written; delay and until apply the
 * lower bound of zero and the upper bound on the wait. Passing now in keeps the results
 * independent of the real time. A second group of tests works at the ends of the 64-bit nanosecond
 * clock, where plain arithmetic would overflow.
 */
#include "Platform/HttpRetryAfter.h"

#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

Date at(const char* timestamp) {
    return parseTimestamp(timestamp).value();
}

// The clock's first and last whole seconds: 1677-09-21T00:12:44Z and 2262-04-11T23:47:16Z.
const Date firstSecond =
    Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(-9'223'372'036)));
// 9,223,372,036 s is 9,223,372,036,000,000,000 ns, which still fits in 64 signed bits; one second
// more would not. Date::max() lies about 0.85 s after this value.
const Date lastSecond = Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(9'223'372'036)));

TEST(HttpRetryAfterTest, ReadsSecondsOrAnHTTPDate) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
        const char* date;
    };
    const std::array cases = {
        Case{"120", 120.0, nullptr},
        Case{" 7 ", 7.0, nullptr},
        Case{"1.5", 1.5, nullptr},
        Case{"-5", -5.0, nullptr},
        Case{"Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt, "1994-11-06T08:49:37.000Z"},
        Case{"Wed, 01 May 2024 08:32:15 UTC", std::nullopt, "2024-05-01T08:32:15.000Z"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const auto parsed = HttpRetryAfter::parse(row.text);
        ASSERT_TRUE(parsed.has_value());
        // One of the two members is filled and the other stays empty. "-5" remains -5 here, since
        // the clamp to zero belongs to delay.
        EXPECT_EQ(parsed->seconds, row.seconds);
        EXPECT_EQ(parsed->date, row.date ? std::optional<Date>(at(row.date)) : std::nullopt);
    }
}

TEST(HttpRetryAfterTest, RefusesOtherTexts) {
    // The whole text has to match: a trailing unit, a hexadecimal number, a zone other than GMT or
    // UTC, a day the month lacks and hour 24 each make it unreadable.
    for (const char* text :
         {"", "   ", "soon", "12 s", "0x10", "Sun, 06 Nov 1994 08:49:37 PST", "Sun, 31 Feb 1994 08:49:37 GMT",
          "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 24:49:37 GMT"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(HttpRetryAfter::parse(text).has_value());
    }
}

TEST(HttpRetryAfterTest, DelayIsCountedFromTheGivenNowAndNeverNegative) {
    const Date now = at("2024-05-01T08:30:15.000Z");
    struct Case {
        const char* text;
        double delaySeconds;
    };
    // "nan" does parse, so delay has to deal with it; an ordinary comparison with NaN is false and
    // could let it through a clamp.
    const std::array cases = {
        Case{"120", 120},
        Case{"-5", 0},
        Case{"nan", 0},
        Case{"Wed, 01 May 2024 08:32:15 GMT", 120}, // two minutes ahead
        Case{"Wed, 01 May 2024 08:00:00 GMT", 0},   // already past
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const auto parsed = HttpRetryAfter::parse(row.text).value();
        EXPECT_DOUBLE_EQ(parsed.delay(now).count(), row.delaySeconds);
        EXPECT_EQ(parsed.until(now), now + std::chrono::seconds(static_cast<int>(row.delaySeconds)));
    }
}

TEST(HttpRetryAfterTest, AbsurdlyLargeValuesStayWithinTheClock) {
    const Date now = at("2024-05-01T08:30:15.000Z");
    // A double of this size cannot be converted to clock ticks, so the cap has to apply before the
    // conversion.
    const auto parsed = HttpRetryAfter::parse("1e300").value();
    EXPECT_EQ(parsed.until(now), now + HttpRetryAfter::maximumDelay);
    // Right at the clock's end the wait is held there instead of wrapping around.
    const Date late = Date::max() - std::chrono::seconds(10);
    EXPECT_EQ(HttpRetryAfter::parse("120").value().until(late), Date::max());
}

TEST(HttpRetryAfterTest, HTTPDatesTheClockCannotHoldAreUnreadable) {
    // The clock counts nanoseconds in 64 bits: 1677-09-21T00:12:43.145Z to 2262-04-11T23:47:16.854Z.
    for (const char* text : {"Wed, 31 Dec 9999 23:59:59 GMT", "Sun, 11 Apr 2262 23:47:17 GMT",
                             "Mon, 01 Jan 2263 00:00:00 GMT", "Fri, 01 Jan 1600 00:00:00 GMT",
                             "Mon, 01 Jan 0000 00:00:00 GMT", "Tue, 21 Sep 1677 00:12:43 GMT"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseHTTPDate(text), std::nullopt);
        EXPECT_FALSE(HttpRetryAfter::parse(text).has_value());
    }
    // The outermost whole seconds are still accepted, one second inside the refused dates above.
    EXPECT_EQ(parseHTTPDate("Sun, 11 Apr 2262 23:47:16 GMT"), lastSecond);
    EXPECT_EQ(parseHTTPDate("Tue, 21 Sep 1677 00:12:44 GMT"), firstSecond);
}

TEST(HttpRetryAfterTest, DelayFromADistantDateDoesNotOverflowAndLastsADayAtMost) {
    const Date today = at("2024-05-01T08:30:15.000Z");
    struct Case {
        const char* name;
        const char* text;
        Date now;
        std::chrono::seconds delay;
    };
    // From lastSecond back to firstSecond is about 1.84e19 ns, twice what the clock's counter
    // holds. A wrapped difference would change sign, turning the date in 1678 into a wait of a day
    // and the clock's last second into none.
    const std::array cases = {
        Case{"a date in 1678 seen from today", "Sat, 01 Jan 1678 00:00:00 GMT", today,
             std::chrono::seconds(0)},
        Case{"a date in 2260 seen from today", "Thu, 01 Jan 2260 00:00:00 GMT", today,
             std::chrono::hours(24)},
        Case{"the clock's last second seen from its first", "Sun, 11 Apr 2262 23:47:16 GMT", firstSecond,
             std::chrono::hours(24)},
        Case{"the clock's first second seen from its last", "Tue, 21 Sep 1677 00:12:44 GMT", lastSecond,
             std::chrono::seconds(0)},
        Case{"a day and a second ahead", "Thu, 02 May 2024 08:30:16 GMT", today, std::chrono::hours(24)},
        Case{"less than a day ahead", "Thu, 02 May 2024 08:30:14 GMT", today,
             std::chrono::hours(24) - std::chrono::seconds(1)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto parsed = HttpRetryAfter::parse(row.text).value();
        // A day and a second is cut to 86,400 s, while one second less than a day stays 86,399 s.
        EXPECT_EQ(parsed.delay(row.now).count(), static_cast<double>(row.delay.count()));
        EXPECT_EQ(parsed.until(row.now), row.now + row.delay);
    }
}

} // namespace
} // namespace vellicor
