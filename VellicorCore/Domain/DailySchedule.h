#pragma once

#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellicor {

class LocalCalendar;

// Declared Monday first; the value is the calendar's weekday number
// (1 = Sunday ... 7 = Saturday), which is also the stored form.
enum class ScheduleWeekday : int {
    monday = 2,
    tuesday = 3,
    wednesday = 4,
    thursday = 5,
    friday = 6,
    saturday = 7,
    sunday = 1,
};

// Monday to Sunday.
const std::vector<ScheduleWeekday>& scheduleWeekdayAllCases();

// The weekday of a calendar weekday number; nothing outside 1 to 7.
std::optional<ScheduleWeekday> scheduleWeekday(std::int64_t number);

// "周一" ... "周日".
std::string shortLabel(ScheduleWeekday weekday);

// The digest schedule: on which weekdays, at what time, the report is made.
// `weekdays` is never empty, holds each day once and runs Monday to Sunday;
// both the constructor and the JSON reader establish that. Hour and minute
// are kept as given (an out-of-range time simply never falls due).
struct DailySchedule {
    bool isEnabled = true;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::vector<ScheduleWeekday> weekdays = scheduleWeekdayAllCases();

    DailySchedule() = default;
    DailySchedule(bool isEnabled, std::int64_t hour, std::int64_t minute,
                  const std::set<ScheduleWeekday>& weekdays);

    // All seven days for an empty set, else the set in Monday-to-Sunday order.
    static std::vector<ScheduleWeekday> normalizedWeekdays(const std::set<ScheduleWeekday>& weekdays);

    // Enabled, 14:47, every day.
    static DailySchedule digestDefault();

    // "已暂停", or "每天 HH:MM" / "周一、周三 HH:MM".
    std::string label() const;

    // The next digest time strictly after `after`, looking eight days ahead;
    // nothing when disabled or no day matches.
    std::optional<Date> nextTriggerDate(Date after, const LocalCalendar& calendar) const;

    bool operator==(const DailySchedule&) const = default;
};

// Weekdays are written as their numbers. Reading requires hour and minute;
// a missing weekday list means every day and a missing isEnabled true.
void to_json(Json& json, const DailySchedule& schedule);
void from_json(const Json& json, DailySchedule& schedule);

} // namespace vellicor
