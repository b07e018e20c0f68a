#pragma once

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Clock.h"
#include "Platform/LocalCalendar.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTime>
#include <qcoro/qcorotask.h>

namespace vellicor {

class StateContext;

// The digest schedule to store and, when its minute had to move, the message
// that says where to.
struct DigestScheduleNormalization {
    DailySchedule schedule;
    std::optional<std::string> adjustmentMessage;

    bool operator==(const DigestScheduleNormalization&) const = default;
};

// The arithmetic between the schedule editor's values (switches, times of
// day, interval, weekdays on WorkflowStore) and the stored schedules: the
// schedules built from the editor, picker values from stored times, report
// minutes kept apart between workflows, and suggested times. Main thread.
class ScheduleEditorValues {
public:
    explicit ScheduleEditorValues(StateContext& context)
        : m_context(context) {}
    ScheduleEditorValues(const ScheduleEditorValues&) = delete;
    ScheduleEditorValues& operator=(const ScheduleEditorValues&) = delete;

    // The picker value of a stored hour and minute; the local time at `now`
    // when they make no time of day.
    static QTime pickerTime(std::int64_t hour, std::int64_t minute, Date now, const LocalCalendar& calendar);
    // The same at the state's clock and zone.
    QTime date(std::int64_t hour, std::int64_t minute) const;

    // The fetch schedule of the editor: hour and minute clamped, the
    // interval at least 1, enabled as the editor's switch says.
    FetchSchedule makeFetchSchedule(QTime time, std::int64_t intervalDays) const;
    // The report schedule of the editor; an empty weekday set means every day.
    DailySchedule makeDigestSchedule(QTime time, const std::set<ScheduleWeekday>& weekdays) const;

    // Moves the report minute off the minutes of every other stored
    // workflow's report schedule (enabled or not) and shows the moved time in
    // the picker. Throws when the workflow list cannot be read; the picker
    // then keeps its value.
    QCoro::Task<DigestScheduleNormalization>
    normalizedDigestSchedule(QTime time, std::set<ScheduleWeekday> weekdays, std::string currentWorkflowID);
    // The pure rule of normalizedDigestSchedule over the listed workflows.
    static DigestScheduleNormalization
    deconflictedDigestSchedule(const DailySchedule& schedule, const std::vector<WorkflowRecord>& workflows,
                               const std::string& currentWorkflowID);

    // The fetch interval the editors offer, in days.
    static constexpr int minimumFetchIntervalDays = 1;
    static constexpr int maximumFetchIntervalDays = 30;

    // The editor fields as the first-run guide edits them; none saves.
    // The interval is clamped to the offered range; an invalid time and an
    // empty weekday set (the report plan keeps at least one day) change nothing.
    void setFetchIntervalDays(int days);
    void setFetchTime(QTime time);
    void setDigestTime(QTime time);
    void setDigestWeekdays(const std::set<ScheduleWeekday>& weekdays);

    // Sets the fetch picker to a suggested time from 06:00 to 10:59.
    void randomizeFetchScheduleTime();
    // Sets the report picker to a suggested time, preferring a minute from
    // 12:00 to 20:59 no other listed workflow reports at.
    void randomizeDigestScheduleTime();

    // Hour clamped to 0-23 times 60 plus minute clamped to 0-59.
    static int minuteOfDay(std::int64_t hour, std::int64_t minute);

private:
    StateContext& m_context;
};

} // namespace vellicor
