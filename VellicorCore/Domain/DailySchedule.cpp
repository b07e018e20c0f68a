/*
 * Keeps a weekly digest schedule, words it for display, finds its next due time and converts it to
 * JSON. The constructor passes the weekdays through normalizedWeekdays, and the JSON reader ends
 * in that constructor, so both give the same day order. Hour and minute are not checked on the way
 * in; nextTriggerDate checks them when it is asked for a time. Calendar arithmetic is left to the
 * LocalCalendar passed in.
 */
#include "Domain/DailySchedule.h"

#include "Platform/Json.h"
#include "Platform/LocalCalendar.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace vellicor {

namespace {

// Pads to two digits, so 9 and 5 give "09:05". The buffer holds even two extreme 64-bit values: 20
// characters each, the colon and the terminator make 42.
std::string clockText(std::int64_t hour, std::int64_t minute) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64, hour, minute);
    return buffer;
}

} // namespace

const std::vector<ScheduleWeekday>& scheduleWeekdayAllCases() {
    static const std::vector<ScheduleWeekday> all = {
        ScheduleWeekday::monday,   ScheduleWeekday::tuesday, ScheduleWeekday::wednesday,
        ScheduleWeekday::thursday, ScheduleWeekday::friday,  ScheduleWeekday::saturday,
        ScheduleWeekday::sunday,
    };
    return all;
}

std::optional<ScheduleWeekday> scheduleWeekday(std::int64_t number) {
    // Checked before the cast, which would otherwise yield a value that matches no enumerator.
    if (number < 1 || number > 7) {
        return std::nullopt;
    }
    return static_cast<ScheduleWeekday>(number);
}

std::string shortLabel(ScheduleWeekday weekday) {
    switch (weekday) {
    case ScheduleWeekday::monday:
        return "周一";
    case ScheduleWeekday::tuesday:
        return "周二";
    case ScheduleWeekday::wednesday:
        return "周三";
    case ScheduleWeekday::thursday:
        return "周四";
    case ScheduleWeekday::friday:
        return "周五";
    case ScheduleWeekday::saturday:
        return "周六";
    case ScheduleWeekday::sunday:
        return "周日";
    }
    // Reached only by a value outside the seven enumerators.
    return {};
}

DailySchedule::DailySchedule(bool isEnabled, std::int64_t hour, std::int64_t minute,
                             const std::set<ScheduleWeekday>& weekdays)
    : isEnabled(isEnabled)
    , hour(hour)
    , minute(minute)
    , weekdays(normalizedWeekdays(weekdays)) {}

std::vector<ScheduleWeekday> DailySchedule::normalizedWeekdays(const std::set<ScheduleWeekday>& weekdays) {
    if (weekdays.empty()) {
        return scheduleWeekdayAllCases();
    }
    std::vector<ScheduleWeekday> result;
    // Walks the Monday-first list rather than the set, because the set sorts by number and would
    // put Sunday (1) ahead of Monday (2).
    for (const auto day : scheduleWeekdayAllCases()) {
        if (weekdays.contains(day)) {
            result.push_back(day);
        }
    }
    return result;
}

DailySchedule DailySchedule::digestDefault() {
    // The empty set stands for all seven days once the constructor has normalized it.
    return DailySchedule(true, 14, 47, {});
}

std::string DailySchedule::label() const {
    if (!isEnabled) {
        return "已暂停";
    }
    // Counts distinct days, since weekdays is a public field and may have been changed after
    // construction to hold repeats.
    const std::set<ScheduleWeekday> days(weekdays.begin(), weekdays.end());
    std::string dayText;
    if (days.size() == scheduleWeekdayAllCases().size()) {
        dayText = "每天";
    } else {
        for (const auto day : weekdays) {
            if (!dayText.empty()) {
                dayText += "、";
            }
            dayText += shortLabel(day);
        }
    }
    return dayText + " " + clockText(hour, minute);
}

std::optional<Date> DailySchedule::nextTriggerDate(Date after, const LocalCalendar& calendar) const {
    // The range check also keeps the narrowing of hour and minute to int below free of loss.
    if (!isEnabled || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    const Date start = calendar.startOfDay(after);
    // Eight days, so that a schedule whose only weekday is today finds the
    // same weekday a week later.
    for (int offset = 0; offset <= 7; ++offset) {
        const Date day = calendar.addingDays(start, offset);
        const auto weekday = scheduleWeekday(calendar.weekday(day));
        if (!weekday) {
            continue;
        }
        if (std::find(weekdays.begin(), weekdays.end(), *weekday) == weekdays.end()) {
            continue;
        }
        const auto slot = calendar.dateBySetting(static_cast<int>(hour), static_cast<int>(minute), day);
        // Strictly later, so asking again with a returned time moves on to the following one. For
        // a Monday-only 14:47 schedule asked on Monday at 15:00, offset 0 gives a slot already
        // past and offset 7 gives next Monday. A day for which the calendar has no such time is
        // skipped.
        if (slot && *slot > after) {
            return slot;
        }
    }
    return std::nullopt;
}

void to_json(Json& json, const DailySchedule& schedule) {
    json = Json::object();
    json["isEnabled"] = schedule.isEnabled;
    json["hour"] = schedule.hour;
    json["minute"] = schedule.minute;
    Json days = Json::array();
    for (const auto day : schedule.weekdays) {
        days.push_back(static_cast<int>(day));
    }
    json["weekdays"] = days;
}

void from_json(const Json& json, DailySchedule& schedule) {
    const auto hour = jsonRequired<std::int64_t>(json, "hour");
    const auto minute = jsonRequired<std::int64_t>(json, "minute");
    // Repeated numbers collapse in the set. A list that is present but empty leaves it empty,
    // which the constructor turns into every day, the same result as a missing list.
    std::set<ScheduleWeekday> days;
    if (const auto numbers = jsonOptional<std::vector<std::int64_t>>(json, "weekdays")) {
        for (const auto number : *numbers) {
            const auto day = scheduleWeekday(number);
            if (!day) {
                // One unknown number, such as 8, rejects the whole schedule instead of being
                // dropped.
                throw JSONDecodeError("weekdays: no weekday numbered " + std::to_string(number));
            }
            days.insert(*day);
        }
    } else {
        days.insert(scheduleWeekdayAllCases().begin(), scheduleWeekdayAllCases().end());
    }
    const bool isEnabled = jsonOptional<bool>(json, "isEnabled", true);
    schedule = DailySchedule(isEnabled, hour, minute, days);
}

} // namespace vellicor
