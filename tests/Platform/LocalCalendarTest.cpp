#include "Platform/LocalCalendar.h"

#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vellicor
