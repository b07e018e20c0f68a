#pragma once

#include "Platform/Clock.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellicor {

class LocalCalendar;

// The fetch schedule: every `intervalDays` days at hour:minute. The
// constructor and the JSON reader clamp the fields into range (hour 0-23,
// minute 0-59, interval at least 1).
struct FetchSchedule {
    bool isEnabled = true;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t intervalDays = 1;

    FetchSchedule() = default;
    FetchSchedule(bool isEnabled, std::int64_t hour, std::int64_t minute, std::int64_t intervalDays = 1);

    // "已暂停", or "每天 HH:MM", "隔天 HH:MM", "每N天 HH:MM".
    std::string label() const;

    // When the next fetch is due, never earlier than `after`: `after` itself
    // when the slot has passed (the fetch is due now); nothing when disabled
    // or the calendar cannot produce the slot.
    std::optional<Date> nextTriggerDate(Date after, std::optional<Date> lastRun,
                                        const LocalCalendar& calendar) const;

    bool operator==(const FetchSchedule&) const = default;
};

// Reading requires hour and minute; a missing isEnabled is true and a
// missing intervalDays 1; the values are clamped.
void to_json(Json& json, const FetchSchedule& schedule);
void from_json(const Json& json, FetchSchedule& schedule);

} // namespace vellicor
