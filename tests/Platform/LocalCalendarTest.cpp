#include "Platform/LocalCalendar.h"

#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

#include <array>

namespace vellicor {
namespace {

Date calendarAt(const char* timestamp) {
    return *parseTimestamp(timestamp);
}

TEST(LocalCalendarTest, DayKeyFollowsTheLocalDayNotUTC) {
    const LocalCalendar shanghai("Asia/Shanghai");
    // 00:30 on 5 March in Shanghai is still 4 March in UTC.
    EXPECT_EQ(shanghai.dayKey(calendarAt("2024-03-04T16:30:00.000Z")), "2024-03-05");
    EXPECT_EQ(shanghai.dayKey(calendarAt("2024-03-04T15:59:59.999Z")), "2024-03-04");
    EXPECT_EQ(LocalCalendar("UTC").dayKey(calendarAt("2024-03-04T16:30:00.000Z")), "2024-03-04");
    EXPECT_EQ(localDayKey(calendarAt("1900-01-02T12:00:00.000Z"), LocalCalendar("UTC")), "1900-01-02");
}

TEST(LocalCalendarTest, WeekdayStartsWithSunday) {
    const LocalCalendar utc("UTC");
    EXPECT_EQ(utc.weekday(calendarAt("2024-03-03T12:00:00.000Z")), 1); // Sunday
    EXPECT_EQ(utc.weekday(calendarAt("2024-03-09T12:00:00.000Z")), 7); // Saturday
    EXPECT_EQ(LocalCalendar("Asia/Shanghai").weekday(calendarAt("2024-03-09T16:30:00.000Z")), 1);
}

TEST(LocalCalendarTest, DaylightSavingGapResolvesToNextValidTime) {
    const LocalCalendar newYork("America/New_York");
    // 2024-03-10 02:30 does not exist in New York; clocks jump from 02:00 to 03:00 EDT.
    const auto day = calendarAt("2024-03-10T12:00:00.000Z");
    EXPECT_EQ(newYork.dateBySetting(2, 30, day), calendarAt("2024-03-10T07:00:00.000Z"));
    EXPECT_EQ(newYork.dateBySetting(1, 30, day), calendarAt("2024-03-10T06:30:00.000Z"));
    EXPECT_EQ(newYork.dateBySetting(3, 30, day), calendarAt("2024-03-10T07:30:00.000Z"));
    // The day is 23 hours long.
    EXPECT_EQ(newYork.startOfDay(day), calendarAt("2024-03-10T05:00:00.000Z"));
    EXPECT_EQ(newYork.addingDays(newYork.startOfDay(day), 1), calendarAt("2024-03-11T04:00:00.000Z"));
}

TEST(LocalCalendarTest, RepeatedWallTimeResolvesToTheFirstOccurrence) {
    const LocalCalendar newYork("America/New_York");
    // 2024-11-03 01:30 happens twice (EDT, then EST); the first is 05:30 UTC.
    const auto day = calendarAt("2024-11-03T12:00:00.000Z");
    EXPECT_EQ(newYork.dateBySetting(1, 30, day), calendarAt("2024-11-03T05:30:00.000Z"));
    EXPECT_EQ(newYork.addingDays(calendarAt("2024-11-02T13:00:00.000Z"), 1),
              calendarAt("2024-11-03T14:00:00.000Z"));
}

TEST(LocalCalendarTest, RefusesOutOfRangeFieldsAndFormats) {
    const LocalCalendar shanghai("Asia/Shanghai");
    const auto day = calendarAt("2024-03-04T16:30:00.000Z");
    EXPECT_FALSE(shanghai.dateBySetting(24, 0, day));
    EXPECT_FALSE(shanghai.dateBySetting(-1, 0, day));
    EXPECT_FALSE(shanghai.dateBySetting(6, 60, day));
    EXPECT_EQ(shanghai.format(day, "yyyy-MM-dd HH:mm"), "2024-03-05 00:30");
    EXPECT_EQ(shanghai.components(day), (DateComponents{2024, 3, 5, 0, 30, 0, 3}));
}

// A Date holds nanoseconds in 64 bits, so only 1677-09-21 to 2262-04-11:
// calendar dates beyond either end give no instant, and arithmetic that
// would leave the range stops at its edge instead of wrapping.
TEST(LocalCalendarTest, DatesBeyondTheClocksRangeGiveNoInstantAndArithmeticStopsAtItsEdges) {
    const LocalCalendar shanghai("Asia/Shanghai");
    struct FieldsRow {
        const char* name;
        DateComponents fields;
        bool representable;
    };
    const std::array fieldRows{
        FieldsRow{"year 2262, before the end", {2262, 4, 10, 0, 0, 0}, true},
        FieldsRow{"year 2262, after the end", {2262, 4, 12, 12, 0, 0}, false},
        FieldsRow{"year 3000", {3000, 1, 1, 0, 0, 0}, false},
        FieldsRow{"year 1677, before the start", {1677, 9, 20, 0, 0, 0}, false},
        FieldsRow{"year 1677, after the start", {1677, 9, 22, 0, 0, 0}, true},
        FieldsRow{"year -5000", {-5000, 1, 1, 0, 0, 0}, false},
    };
    for (const auto& row : fieldRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shanghai.date(row.fields).has_value(), row.representable);
    }

    // The first and last days of the range: their slots may lie outside it.
    EXPECT_FALSE(shanghai.dateBySetting(0, 0, Date::min()));
    EXPECT_FALSE(shanghai.dateBySetting(12, 0, Date::max()));
    EXPECT_TRUE(shanghai.dateBySetting(6, 0, Date::max()));
    EXPECT_EQ(shanghai.startOfDay(Date::min()), Date::min());
    EXPECT_EQ(shanghai.addingDays(Date::max(), 1), Date::max());
    EXPECT_EQ(shanghai.addingDays(Date::min(), -1), Date::min());
    EXPECT_EQ(shanghai.addingDays(Date::max() - std::chrono::hours(12), 1), Date::max());
    EXPECT_EQ(shanghai.addingDays(Date{}, 1'000'000), Date::max());
    EXPECT_EQ(shanghai.addingDays(Date{}, -1'000'000), Date::min());
}

} // namespace
} // namespace vellicor
