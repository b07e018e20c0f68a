/*
 * Checks reading, writing, labelling and next-run calculation of a daily schedule. Reading and
 * construction both bring the weekdays into one normal form, Monday first, without duplicates and
 * with an empty choice meaning the whole week, and the labels and equality checks rely on that
 * form. The last test gives a schedule, a starting time and a calendar for a named time zone, and
 * compares the next trigger with an exact instant, including days on which the clocks change.
 */
#include "Domain/DailySchedule.h"

#include "Platform/Json.h"
#include "Platform/LocalCalendar.h"
#include "Platform/Timestamp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using W = ScheduleWeekday;

// Dereferences the calendar's result directly, so pass only wall-clock times that the calendar can
// resolve.
Date at(const LocalCalendar& calendar, int year, int month, int day, int hour, int minute) {
    return *calendar.date({year, month, day, hour, minute, 0});
}

TEST(DailyScheduleTest, ReadingNormalisesWeekdays) {
    struct Case {
        const char* text;
        std::vector<W> weekdays;
        bool isEnabled;
    };
    // Stored numbers run from 1 for Sunday to 7 for Saturday, so [7,4,6] reads as Wednesday,
    // Friday, Saturday. A missing, null or empty list means every day, and a missing isEnabled
    // means enabled.
    const Case cases[] = {
        {R"({"hour":9,"minute":5})", scheduleWeekdayAllCases(), true},
        {R"({"hour":9,"minute":5,"weekdays":[]})", scheduleWeekdayAllCases(), true},
        {R"({"hour":9,"minute":5,"weekdays":[1,2,2]})", {W::monday, W::sunday}, true},
        {R"({"hour":9,"minute":5,"weekdays":null,"isEnabled":false})", scheduleWeekdayAllCases(), false},
        {R"({"hour":9,"minute":5,"weekdays":[7,4,6]})", {W::wednesday, W::friday, W::saturday}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto schedule = decodeJSON<DailySchedule>(c.text);
        ASSERT_TRUE(schedule);
        EXPECT_EQ(schedule->hour, 9);
        EXPECT_EQ(schedule->minute, 5);
        EXPECT_EQ(schedule->weekdays, c.weekdays);
        EXPECT_EQ(schedule->isEnabled, c.isEnabled);
    }
    // Writing gives the normal form, not the original text: the duplicate 2 is gone, Monday (2)
    // comes before Sunday (1) and isEnabled is written out.
    EXPECT_EQ(encodeJSON(*decodeJSON<DailySchedule>(R"({"hour":9,"minute":5,"weekdays":[1,2,2]})")),
              R"({"hour":9,"isEnabled":true,"minute":5,"weekdays":[2,1]})");
}

TEST(DailyScheduleTest, UnreadableSchedules) {
    // Hour and minute have no default. A weekday outside 1 to 7 makes the whole schedule
    // unreadable instead of being dropped, since dropping the only day would leave an empty list,
    // which means every day.
    const char* cases[] = {
        R"({"minute":5})",
        R"({"hour":9})",
        R"({"hour":"9","minute":5})",
        R"({"hour":9,"minute":5,"weekdays":[0]})",
        R"({"hour":9,"minute":5,"weekdays":[8]})",
        R"({"hour":9,"minute":5,"weekdays":["monday"]})",
        R"({"hour":9,"minute":5,"isEnabled":"yes"})",
    };
    for (const auto* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeJSON<DailySchedule>(text));
    }
}

TEST(DailyScheduleTest, ConstructionAndLabels) {
    EXPECT_EQ(DailySchedule(true, 8, 0, {}).weekdays, scheduleWeekdayAllCases());
    EXPECT_EQ(DailySchedule(true, 8, 0, {W::sunday, W::monday}).weekdays,
              (std::vector{W::monday, W::sunday}));
    struct Case {
        DailySchedule schedule;
        std::string label;
    };
    // The full week is shortened to one word, chosen days are listed from Monday on, and times are
    // padded to two digits. A disabled schedule shows only that it is paused, without its time.
    const Case cases[] = {
        {DailySchedule::digestDefault(), "每天 14:47"},
        {DailySchedule(true, 9, 5, {}), "每天 09:05"},
        {DailySchedule(true, 7, 30, {W::wednesday, W::monday}), "周一、周三 07:30"},
        {DailySchedule(true, 0, 0, {W::sunday}), "周日 00:00"},
        {DailySchedule(false, 7, 30, {W::monday}), "已暂停"},
        // Stored times are used unchanged, even out of range.
        {DailySchedule(true, 24, 75, {W::saturday}), "周六 24:75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.schedule.label(), c.label);
    }
    EXPECT_NE(DailySchedule(true, 8, 0, {W::monday}), DailySchedule(true, 8, 0, {W::tuesday}));
    // No choice and all seven days are stored alike, so the two compare equal.
    EXPECT_EQ(DailySchedule(true, 8, 0, {}),
              DailySchedule(true, 8, 0,
                            std::set<W>(scheduleWeekdayAllCases().begin(), scheduleWeekdayAllCases().end())));
}

TEST(DailyScheduleTest, NextTriggerDate) {
    const LocalCalendar shanghai("Asia/Shanghai");
    const LocalCalendar newYork("America/New_York");
    // 2024-05-06 is a Monday; in New York 2024-03-10 02:00 is skipped and
    // 2024-11-03 01:00-02:00 happens twice.
    struct Case {
        const char* name;
        // Held by reference, so the calendars are declared before the table and outlive it.
        const LocalCalendar& calendar;
        DailySchedule schedule;
        Date after;
        std::optional<Date> expected;
    };
    // The trigger must lie strictly after the given time: Monday 08:00 exactly leads to 13 May,
    // but 07:59 still gives 6 May. An hour of 24 or a minute of 60 yields no trigger and does not
    // roll over. In New York, 02:30 on the skipped hour becomes 07:00 UTC, which is 03:00 local
    // time and not 03:30. The repeated 01:30 is taken at 05:30 UTC, an hour before its second
    // occurrence. In the last row 08:00 local time moves from 13:00 to 12:00 UTC.
    const Case cases[] = {
        {"Monday at the time exactly gives next week", shanghai, DailySchedule(true, 8, 0, {W::monday}),
         at(shanghai, 2024, 5, 6, 8, 0), at(shanghai, 2024, 5, 13, 8, 0)},
        {"Monday a minute before", shanghai, DailySchedule(true, 8, 0, {W::monday}),
         at(shanghai, 2024, 5, 6, 7, 59), at(shanghai, 2024, 5, 6, 8, 0)},
        {"every day, time passed", shanghai, DailySchedule(true, 14, 47, {}), at(shanghai, 2024, 5, 6, 15, 0),
         at(shanghai, 2024, 5, 7, 14, 47)},
        {"next chosen weekday", shanghai, DailySchedule(true, 9, 0, {W::friday, W::sunday}),
         at(shanghai, 2024, 5, 6, 12, 0), at(shanghai, 2024, 5, 10, 9, 0)},
        {"week wraps to Sunday", shanghai, DailySchedule(true, 9, 0, {W::sunday}),
         at(shanghai, 2024, 5, 11, 23, 0), at(shanghai, 2024, 5, 12, 9, 0)},
        {"disabled", shanghai, DailySchedule(false, 8, 0, {}), at(shanghai, 2024, 5, 6, 7, 0), std::nullopt},
        {"stored hour out of range", shanghai, DailySchedule(true, 24, 0, {}), at(shanghai, 2024, 5, 6, 7, 0),
         std::nullopt},
        {"stored minute out of range", shanghai, DailySchedule(true, 8, 60, {}),
         at(shanghai, 2024, 5, 6, 7, 0), std::nullopt},
        {"skipped time moves to the next existing one", newYork, DailySchedule(true, 2, 30, {}),
         *parseTimestamp("2024-03-10T05:00:00.000Z"), *parseTimestamp("2024-03-10T07:00:00.000Z")},
        {"repeated time takes the first", newYork, DailySchedule(true, 1, 30, {}),
         *parseTimestamp("2024-11-03T04:00:00.000Z"), *parseTimestamp("2024-11-03T05:30:00.000Z")},
        {"day after the change keeps the wall clock", newYork, DailySchedule(true, 8, 0, {}),
         *parseTimestamp("2024-03-09T14:00:00.000Z"), *parseTimestamp("2024-03-10T12:00:00.000Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto next = c.schedule.nextTriggerDate(c.after, c.calendar);
        // Prints the computed time as text on failure, or "none" when there is no next trigger.
        EXPECT_EQ(next, c.expected) << (next ? formatTimestamp(*next) : "none");
    }
}

} // namespace
} // namespace vellicor
