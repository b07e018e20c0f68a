#include "Platform/HttpRetryAfter.h"

#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

Date at(const char* timestamp) {
    return parseTimestamp(timestamp).value();
}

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
        EXPECT_EQ(parsed->seconds, row.seconds);
        EXPECT_EQ(parsed->date, row.date ? std::optional<Date>(at(row.date)) : std::nullopt);
    }
}

TEST(HttpRetryAfterTest, RefusesOtherTexts) {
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
    const auto parsed = HttpRetryAfter::parse("1e300").value();
    EXPECT_GT(parsed.until(now), now);
}

} // namespace
} // namespace vellicor
