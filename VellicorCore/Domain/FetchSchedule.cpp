/*
 * Computes when a scheduled literature fetch is due, renders the schedule as Chinese text and
 * converts it to and from JSON. The constructor brings the values into range, and the JSON reader
 * goes through it, so stored text obeys the same limits. The due date is built from calendar days
 * supplied by the caller's LocalCalendar, never from multiples of 24 hours. The fields stay
 * publicly writable, so the date calculation checks the ranges again.
 */
#include "Domain/FetchSchedule.h"

#include "Platform/Json.h"
#include "Platform/LocalCalendar.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>

namespace vellicor {

// Inside the parentheses the names mean the parameters, not the fields. An hour of 25 becomes 23,
// a minute of -5 becomes 0 and an interval of 0 becomes 1.
FetchSchedule::FetchSchedule(bool isEnabled, std::int64_t hour, std::int64_t minute,
                             std::int64_t intervalDays)
    : isEnabled(isEnabled)
    , hour(std::clamp<std::int64_t>(hour, 0, 23))
    , minute(std::clamp<std::int64_t>(minute, 0, 59))
    , intervalDays(std::max<std::int64_t>(intervalDays, 1)) {}

std::string FetchSchedule::label() const {
    if (!isEnabled) {
        return "已暂停";
    }
    std::string interval;
    if (intervalDays == 1) {
        interval = "每天";
    } else if (intervalDays == 2) {
        interval = "隔天";
    } else {
        interval = "每" + std::to_string(intervalDays) + "天";
    }
    // Two 64-bit numbers of at most 20 characters each, the colon and the terminator take 42
    // bytes, so even values set past the clamp fit.
    char time[48];
    std::snprintf(time, sizeof time, "%02" PRId64 ":%02" PRId64, hour, minute);
    return interval + " " + time;
}

// Example for 08:00 every 2 days with a last run on the 1st at 09:00: asked on the 2nd at 10:00 it
// gives the 3rd at 08:00; asked on the 5th at 07:00 it gives the 5th at 08:00; asked on the 5th at
// 09:00 it gives that very moment.
std::optional<Date> FetchSchedule::nextTriggerDate(Date after, std::optional<Date> lastRun,
                                                   const LocalCalendar& calendar) const {
    if (!isEnabled) {
        return std::nullopt;
    }
    // The fields may have been changed after construction; out of range means no slot.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || intervalDays < 1) {
        return std::nullopt;
    }
    const auto todaySlot = calendar.dateBySetting(static_cast<int>(hour), static_cast<int>(minute), after);
    if (!todaySlot) {
        return std::nullopt;
    }
    // Without an earlier run the interval plays no part: today's slot counts if it is still ahead,
    // otherwise the fetch is due at once.
    if (!lastRun) {
        return *todaySlot >= after ? *todaySlot : after;
    }
    // A due day past the last instant a Date can hold is no due day: the
    // calendar's arithmetic would overflow (a stored interval can be anything).
    const Date lastDay = calendar.startOfDay(*lastRun);
    // Flooring rounds towards the past, so instants before 1970 also land on their own day.
    const auto dayOf = [](Date instant) {
        return std::chrono::floor<std::chrono::days>(instant.time_since_epoch()).count();
    };
    // The two days held back leave room for the slot's time of day and for the offset between
    // local and UTC days.
    const auto daysLeft = dayOf(Date::max()) - dayOf(lastDay) - 2;
    if (intervalDays > daysLeft) {
        return std::nullopt;
    }
    // Counting from the start of the last run's day keeps a late run from pushing the next slot
    // back.
    const Date dueDay = calendar.addingDays(lastDay, static_cast<int>(intervalDays));
    const auto dueSlot = calendar.dateBySetting(static_cast<int>(hour), static_cast<int>(minute), dueDay);
    if (!dueSlot) {
        return std::nullopt;
    }
    // An overdue fetch has its due slot on a past day; taking the later of the two moves it to
    // today's slot.
    const Date candidate = std::max(*dueSlot, *todaySlot);
    return candidate >= after ? candidate : after;
}

void to_json(Json& json, const FetchSchedule& schedule) {
    json = Json::object();
    json["isEnabled"] = schedule.isEnabled;
    json["hour"] = schedule.hour;
    json["minute"] = schedule.minute;
    json["intervalDays"] = schedule.intervalDays;
}

void from_json(const Json& json, FetchSchedule& schedule) {
    const auto hour = jsonRequired<std::int64_t>(json, "hour");
    const auto minute = jsonRequired<std::int64_t>(json, "minute");
    const bool isEnabled = jsonOptional<bool>(json, "isEnabled", true);
    const auto intervalDays = jsonOptional<std::int64_t>(json, "intervalDays", 1);
    // Assigned only after all reads have succeeded, so a throw leaves the target unchanged.
    schedule = FetchSchedule(isEnabled, hour, minute, intervalDays);
}

} // namespace vellicor
