/*
 * Converts between instants and wall-clock fields of one time zone, and does day arithmetic and
 * formatting on top of that. An operation clones a prepared ICU calendar, sets either a time or a
 * set of fields on the clone, and reads the other side back. The zone data is built once in the
 * constructor and shared unchanged between copies, so operations need no lock. ICU works in
 * milliseconds held in a double, so results pass a range check before they become a Date again.
 */
#include "Platform/LocalCalendar.h"

#include <cstdio>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace vellicor {

// Shared by the copies of a LocalCalendar and constant once built. An operation must set times or
// fields on a clone, never on the prototype, or threads would disturb each other.
struct LocalCalendar::Zone {
    std::string id;
    std::unique_ptr<icu::TimeZone> timeZone;
    // Building a calendar reads locale data and costs far more than the
    // operation itself; each operation works on its own copy of this one.
    // The prototype is only ever copied (a const use), which ICU allows from
    // several threads at once.
    std::unique_ptr<icu::Calendar> prototype;

    std::unique_ptr<icu::Calendar> makeCalendar() const {
        return std::unique_ptr<icu::Calendar>(prototype->clone());
    }
};

namespace {

// The part of a Date below one millisecond is lost here; addingDays restores it itself.
UDate toUDate(Date date) {
    return static_cast<UDate>(millisecondsSinceEpoch(date));
}

// The instant of an ICU time; nothing beyond the nanoseconds a Date holds
// (about 1677 to 2262), where the conversion would overflow.
std::optional<Date> dateFromUDate(UDate value) {
    using std::chrono::milliseconds;
    // The bounds are rounded inwards, up from the minimum and down from the maximum, so that both
    // still fit in nanoseconds: a maximum of 9223372036854775807 ns gives 9223372036854 ms.
    static const auto earliest =
        static_cast<UDate>(std::chrono::ceil<milliseconds>(Date::min().time_since_epoch()).count());
    static const auto latest =
        static_cast<UDate>(std::chrono::floor<milliseconds>(Date::max().time_since_epoch()).count());
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // rejected too.
    if (!(value >= earliest && value <= latest)) {
        return std::nullopt;
    }
    return dateFromMilliseconds(static_cast<long long>(value));
}

std::unique_ptr<icu::Calendar> buildCalendar(const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU calendar unavailable");
    }
    // ICU's defaults differ from what schedules expect; set both explicitly.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // When clocks go back from 03:00 to 02:00, 02:30 happens twice and the earlier instant is
    // taken.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // The rule for skipped times works only in lenient mode; a strict calendar reports an error
    // instead. Lenient also means that a day past the end of its month rolls over: 31 February
    // 2023 becomes 3 March.
    calendar->setLenient(true);
    return calendar;
}

int field(const icu::Calendar& calendar, UCalendarDateFields name) {
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar.get(name, status);
    return U_FAILURE(status) ? 0 : value;
}

} // namespace

LocalCalendar::LocalCalendar(std::string_view timeZoneID) {
    auto zone = std::make_shared<Zone>();
    const auto unicodeID = icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZoneID.data(), static_cast<int32_t>(timeZoneID.size())));
    zone->timeZone.reset(icu::TimeZone::createTimeZone(unicodeID));
    icu::UnicodeString resolved;
    // The id is read back from the zone, so timeZoneID() names the zone really in use, even when
    // the given id was unknown.
    zone->timeZone->getID(resolved);
    resolved.toUTF8String(zone->id);
    zone->prototype = buildCalendar(*zone->timeZone);
    m_zone = std::move(zone);
}

LocalCalendar LocalCalendar::current() {
    // The host is asked again on each call; calendars made earlier keep the zone they were built
    // with.
    std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    detected->getID(id);
    std::string text;
    id.toUTF8String(text);
    return LocalCalendar(text);
}

const std::string& LocalCalendar::timeZoneID() const {
    return m_zone->id;
}

DateComponents LocalCalendar::components(Date date) const {
    auto calendar = m_zone->makeCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    DateComponents result;
    result.year = field(*calendar, UCAL_EXTENDED_YEAR);
    // ICU counts months from 0, so January is 0 there and 1 here; date() subtracts the 1 again.
    // Weekdays need no shift, since ICU also starts with Sunday as 1.
    result.month = field(*calendar, UCAL_MONTH) + 1;
    result.day = field(*calendar, UCAL_DATE);
    result.hour = field(*calendar, UCAL_HOUR_OF_DAY);
    result.minute = field(*calendar, UCAL_MINUTE);
    result.second = field(*calendar, UCAL_SECOND);
    result.weekday = field(*calendar, UCAL_DAY_OF_WEEK);
    return result;
}

int LocalCalendar::weekday(Date date) const {
    return components(date).weekday;
}

// Goes through the fields and back instead of subtracting hours, as a day may last 23 or 25 hours.
// Where a clock change skips midnight, the day starts at the next valid instant, such as 01:00.
Date LocalCalendar::startOfDay(Date date) const {
    const auto parts = components(date);
    // Only the first day of the range can start before it.
    return this->date({parts.year, parts.month, parts.day, 0, 0, 0}).value_or(Date::min());
}

Date LocalCalendar::addingDays(Date date, int days) const {
    auto calendar = m_zone->makeCalendar();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    calendar->add(UCAL_DATE, days, status);
    const UDate result = calendar->getTime(status);
    const Date edge = days < 0 ? Date::min() : Date::max();
    const auto moved = U_FAILURE(status) ? std::nullopt : dateFromUDate(result);
    if (!moved) {
        return edge;
    }
    // Keep the sub-millisecond part of the original instant (counted from
    // the millisecond below it, without leaving the range on either side).
    auto fraction = date.time_since_epoch() % std::chrono::milliseconds(1);
    // The remainder of a negative count is negative: -1.3 ms leaves -0.3, which becomes 0.7,
    // counted from -2 ms.
    if (fraction < Date::duration::zero()) {
        fraction += std::chrono::milliseconds(1);
    }
    // Comparing against the maximum less the fraction avoids the addition that could overflow.
    return *moved > Date::max() - fraction ? Date::max() : *moved + fraction;
}

std::optional<Date> LocalCalendar::dateBySetting(int hour, int minute, Date day) const {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return std::nullopt;
    }
    const auto parts = components(day);
    return date({parts.year, parts.month, parts.day, hour, minute, 0});
}

std::optional<Date> LocalCalendar::date(const DateComponents& parts) const {
    if (parts.month < 1 || parts.month > 12 || parts.day < 1 || parts.day > 31 || parts.hour < 0 ||
        parts.hour > 23 || parts.minute < 0 || parts.minute > 59 || parts.second < 0 || parts.second > 59) {
        return std::nullopt;
    }
    auto calendar = m_zone->makeCalendar();
    // The clone carries the moment the prototype was made. Without this its milliseconds would
    // stay in the result, since no line below sets them.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, parts.year);
    calendar->set(UCAL_MONTH, parts.month - 1);
    calendar->set(UCAL_DATE, parts.day);
    calendar->set(UCAL_HOUR_OF_DAY, parts.hour);
    calendar->set(UCAL_MINUTE, parts.minute);
    calendar->set(UCAL_SECOND, parts.second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate result = calendar->getTime(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return dateFromUDate(result);
}

std::string LocalCalendar::dayKey(Date date) const {
    const auto parts = components(date);
    char buffer[32];
    // Zero padding gives the parts a fixed width, so keys sort as text in date order: 2024-09-30
    // comes before 2024-10-01.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return buffer;
}

std::string LocalCalendar::format(Date date, std::string_view pattern, std::string_view locale) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto unicodePattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    icu::SimpleDateFormat formatter(unicodePattern, icu::Locale(std::string(locale).c_str()), status);
    if (U_FAILURE(status)) {
        return {};
    }
    // The formatter takes ownership, hence the release. Its own calendar would use the default
    // time zone and whatever calendar system the locale prefers.
    formatter.adoptCalendar(m_zone->makeCalendar().release());
    icu::UnicodeString text;
    formatter.format(toUDate(date), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace vellicor
