/*
 * Checks the fetch schedule: how its time and interval are read, limited and labelled, and how the
 * next trigger time is worked out. Reading and construction bring out-of-range numbers to the
 * nearest allowed value. The trigger tests pass in the current time, the last run and a calendar,
 * so results don't depend on the machine's clock or time zone. Several cases use days on which New
 * York changes its clocks.
 */
#include "Domain/FetchSchedule.h"

#include "Platform/Json.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vellicor {
namespace {

// Turns a local wall-clock time into a date in the given calendar. The result is dereferenced
// unchecked, so callers must pass a time the calendar can convert.
Date fetchScheduleAt(const LocalCalendar& calendar, int year, int month, int day, int hour, int minute) {
    return *calendar.date({year, month, day, hour, minute, 0});
}

TEST(FetchScheduleTest, ReadingDefaultsAndClamps) {
    struct Case {
        const char* text;
        FetchSchedule expected;
        std::string label;
    };
    // Worked example: hour 30 becomes 23, minute -4 becomes 0 and interval 0 becomes 1, which
    // gives the daily label for 23:00. A missing or null interval means 1, and a missing isEnabled
    // means true. Intervals of 1 and 2 have their own wording, and a disabled schedule shows only
    // that it is paused.
    const Case cases[] = {
        {R"({"hour":30,"minute":-4,"intervalDays":0})", FetchSchedule(true, 23, 0, 1), "每天 23:00"},
        {R"({"hour":-1,"minute":75})", FetchSchedule(true, 0, 59, 1), "每天 00:59"},
        {R"({"hour":6,"minute":5,"intervalDays":2})", FetchSchedule(true, 6, 5, 2), "隔天 06:05"},
        {R"({"hour":6,"minute":5,"intervalDays":14,"isEnabled":true})", FetchSchedule(true, 6, 5, 14),
         "每14天 06:05"},
        {R"({"hour":6,"minute":5,"isEnabled":false,"intervalDays":null})", FetchSchedule(false, 6, 5, 1),
         "已暂停"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto schedule = decodeJSON<FetchSchedule>(c.text);
        ASSERT_TRUE(schedule);
        EXPECT_EQ(*schedule, c.expected);
        EXPECT_EQ(schedule->label(), c.label);
    }
    const auto clamped = FetchSchedule(true, 99, 99, -3);
    EXPECT_EQ(clamped.hour, 23);
    EXPECT_EQ(clamped.minute, 59);
    EXPECT_EQ(clamped.intervalDays, 1);
    EXPECT_EQ(encodeJSON(FetchSchedule(true, 6, 0, 7)),
              R"({"hour":6,"intervalDays":7,"isEnabled":true,"minute":0})");
    EXPECT_EQ(decodeJSON<FetchSchedule>(encodeJSON(FetchSchedule(false, 6, 0, 7))),
              FetchSchedule(false, 6, 0, 7));

    // Limiting applies to whole numbers only. Hour and minute must be present, and an interval
    // given as text or an hour of 6.5 is refused, not rounded.
    for (const auto* bad : {R"({"minute":0})", R"({"hour":6})", R"({"hour":6,"minute":0,"intervalDays":"2"})",
                            R"({"hour":6.5,"minute":0})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeJSON<FetchSchedule>(bad));
    }
}

TEST(FetchScheduleTest, NextTriggerDate) {
    const LocalCalendar shanghai("Asia/Shanghai");
    const LocalCalendar newYork("America/New_York");
    const FetchSchedule everyThreeDays(true, 6, 0, 3);
    const FetchSchedule daily(true, 6, 0, 1);
    struct Case {
        const char* name;
        // This is a reference, so the calendars above must outlive the table.
        const LocalCalendar& calendar;
        FetchSchedule schedule;
        Date after;
        std::optional<Date> lastRun;
        std::optional<Date> expected;
    };
    // With a three-day interval and a last run on 10 May at 06:02, the due slot is 13 May at
    // 06:00. On 11 May at noon that slot is still ahead and is the answer. On 14 May at noon it
    // and today's slot have passed, so the answer is now. On 20 May at 05:00 it is long past, but
    // today's 06:00 is still to come, so the run waits for it.
    const Case cases[] = {
        {"due slot after today's slot", shanghai, everyThreeDays,
         fetchScheduleAt(shanghai, 2024, 5, 11, 12, 0), fetchScheduleAt(shanghai, 2024, 5, 10, 6, 2),
         fetchScheduleAt(shanghai, 2024, 5, 13, 6, 0)},
        {"both slots passed: due now", shanghai, everyThreeDays,
         fetchScheduleAt(shanghai, 2024, 5, 14, 12, 0), fetchScheduleAt(shanghai, 2024, 5, 10, 6, 2),
         fetchScheduleAt(shanghai, 2024, 5, 14, 12, 0)},
        {"today's slot later than an old due slot", shanghai, everyThreeDays,
         fetchScheduleAt(shanghai, 2024, 5, 20, 5, 0), fetchScheduleAt(shanghai, 2024, 5, 10, 6, 2),
         fetchScheduleAt(shanghai, 2024, 5, 20, 6, 0)},
        {"never run, before the slot", shanghai, daily, fetchScheduleAt(shanghai, 2024, 5, 11, 5, 0),
         std::nullopt, fetchScheduleAt(shanghai, 2024, 5, 11, 6, 0)},
        {"never run, at the slot", shanghai, daily, fetchScheduleAt(shanghai, 2024, 5, 11, 6, 0),
         std::nullopt, fetchScheduleAt(shanghai, 2024, 5, 11, 6, 0)},
        {"never run, after the slot: now", shanghai, daily, fetchScheduleAt(shanghai, 2024, 5, 11, 7, 0),
         std::nullopt, fetchScheduleAt(shanghai, 2024, 5, 11, 7, 0)},
        {"disabled", shanghai, FetchSchedule(false, 6, 0, 1), fetchScheduleAt(shanghai, 2024, 5, 11, 5, 0),
         std::nullopt, std::nullopt},
        {"skipped slot today moves to the next existing time", newYork, FetchSchedule(true, 2, 30, 1),
         *parseTimestamp("2024-03-10T06:00:00.000Z"), std::nullopt,
         *parseTimestamp("2024-03-10T07:00:00.000Z")},
        {"due day counts calendar days across the change", newYork, daily,
         *parseTimestamp("2024-03-10T05:00:00.000Z"), *parseTimestamp("2024-03-09T11:10:00.000Z"),
         *parseTimestamp("2024-03-10T10:00:00.000Z")},
        {"repeated slot takes the first", newYork, FetchSchedule(true, 1, 30, 1),
         *parseTimestamp("2024-11-03T04:00:00.000Z"), *parseTimestamp("2024-11-02T05:30:00.000Z"),
         *parseTimestamp("2024-11-03T05:30:00.000Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In New York 02:30 doesn't exist on 10 March 2024, so the slot moves to 03:00 local time,
        // which is 07:00 UTC. On 3 November 01:30 comes twice and the first, 05:30 UTC, is used. A
        // daily 06:00 slot falls at 10:00 UTC on 10 March, less than 24 hours after the last run,
        // because days are counted on the calendar.
        const auto next = c.schedule.nextTriggerDate(c.after, c.lastRun, c.calendar);
        EXPECT_EQ(next, c.expected) << (next ? formatTimestamp(*next) : "none");
    }

    // A stored interval reaching past the last date the clock can hold gives
    // no time instead of overflowing.
    for (const std::int64_t interval :
         {std::int64_t{1'000'000}, std::int64_t{100'000}, std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(interval);
        auto farApart = daily;
        // Writing the field directly goes around the constructor. Even the smallest interval here,
        // 100,000 days, is more than 270 years.
        farApart.intervalDays = interval;
        EXPECT_EQ(farApart.nextTriggerDate(fetchScheduleAt(shanghai, 2024, 5, 11, 5, 0),
                                           fetchScheduleAt(shanghai, 2024, 5, 10, 6, 0), shanghai),
                  std::nullopt);
    }

    // Fields changed after construction out of range give no time.
    auto outOfRange = daily;
    // The constructor would have turned 24 into 23; a direct write keeps 24.
    outOfRange.hour = 24;
    EXPECT_EQ(
        outOfRange.nextTriggerDate(fetchScheduleAt(shanghai, 2024, 5, 11, 5, 0), std::nullopt, shanghai),
        std::nullopt);
}

} // namespace
} // namespace vellicor
