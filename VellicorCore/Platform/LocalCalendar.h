#pragma once

#include "Platform/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellicor {

// Wall-clock fields of an instant in a calendar's time zone.
struct DateComponents {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 5; // 1 = Sunday ... 7 = Saturday

    bool operator==(const DateComponents&) const = default;
};

// The Gregorian calendar of one time zone (ICU). A wall-clock time that a
// daylight-saving change skips resolves to the next valid instant, and one
// that occurs twice resolves to the first. Cheap to copy; thread-safe.
class LocalCalendar {
public:
    // The calendar of an IANA zone such as "Asia/Shanghai". An unknown id
    // falls back to UTC (ICU's rule).
    explicit LocalCalendar(std::string_view timeZoneID);

    // The calendar of the process's current time zone (TZ, /etc/localtime).
    static LocalCalendar current();

    const std::string& timeZoneID() const;

    // A Date holds only about 1677-09-21 to 2262-04-11 (nanoseconds in 64
    // bits): the operations below never leave that range.
    DateComponents components(Date date) const;
    int weekday(Date date) const;
    // The first instant of the date's calendar day, or Date::min() on a first
    // day that starts before it.
    Date startOfDay(Date date) const;
    // The same wall-clock time `days` calendar days later (or earlier);
    // Date::max() (Date::min()) when that lies beyond the range.
    Date addingDays(Date date, int days) const;
    // `hour`:`minute`:00 on the calendar day of `day`; nothing for fields
    // outside 0-23 and 0-59 or an instant beyond the range.
    std::optional<Date> dateBySetting(int hour, int minute, Date day) const;
    // The instant of a wall-clock time; nothing when a field is out of range
    // or the instant lies beyond the range.
    std::optional<Date> date(const DateComponents& components) const;

    // "%04d-%02d-%02d" of the local calendar day.
    std::string dayKey(Date date) const;

    // ICU date pattern (e.g. "yyyy-MM-dd HH:mm") in a locale (default zh_Hans_CN).
    std::string format(Date date, std::string_view pattern, std::string_view locale = "zh_Hans_CN") const;

private:
    struct Zone;
    std::shared_ptr<const Zone> m_zone;
};

// The day key of an instant in the given calendar.
inline std::string localDayKey(Date date, const LocalCalendar& calendar) {
    return calendar.dayKey(date);
}

} // namespace vellicor
