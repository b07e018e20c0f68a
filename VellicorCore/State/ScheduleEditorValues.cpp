/*
 * Translates between the times, interval and weekdays held on WorkflowStore and the schedule
 * records. Stored hours and minutes become picker times, and picker times become schedules whose
 * enabled switches are read from the store. To keep reports apart, report times are reduced to a
 * minute of the day and compared between workflows; a clash moves the edited one, and the picker
 * follows. The setters and the randomizing methods change editor fields on the store and write no
 * schedule to the database.
 */
#include "State/ScheduleEditorValues.h"

#include "Domain/WorkflowScheduleDefaults.h"
#include "Pipeline/CoreServices.h"
#include "State/StateContext.h"
#include "State/WorkflowStore.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vellicor {

// The result always lies from 0 to 1439: 8:30 gives 510, and 25:70 gives 23 * 60 + 59 = 1439.
// Clamping happens in 64 bits, so a huge value is cut to range before the narrowing to int.
int ScheduleEditorValues::minuteOfDay(std::int64_t hour, std::int64_t minute) {
    return static_cast<int>(std::clamp<std::int64_t>(hour, 0, 23) * 60 +
                            std::clamp<std::int64_t>(minute, 0, 59));
}

QTime ScheduleEditorValues::pickerTime(std::int64_t hour, std::int64_t minute, Date now,
                                       const LocalCalendar& calendar) {
    // An hour of 24 or a minute of 60 is not clamped as in minuteOfDay; it yields the current
    // local time.
    if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59) {
        return QTime(static_cast<int>(hour), static_cast<int>(minute));
    }
    const auto local = calendar.components(now);
    return QTime(local.hour, local.minute);
}

QTime ScheduleEditorValues::date(std::int64_t hour, std::int64_t minute) const {
    return pickerTime(hour, minute, m_context.now(), m_context.environment().calendar);
}

FetchSchedule ScheduleEditorValues::makeFetchSchedule(QTime time, std::int64_t intervalDays) const {
    const auto hour = time.isValid() ? time.hour() : 0;
    const auto minute = time.isValid() ? time.minute() : 0;
    // Only the lower bound of the interval is kept here; the cap of 30 days is applied by
    // setFetchIntervalDays.
    return FetchSchedule(m_context.workflowStore().state().fetchScheduleEnabled, std::clamp(hour, 0, 23),
                         std::clamp(minute, 0, 59), std::max<std::int64_t>(intervalDays, 1));
}

DailySchedule ScheduleEditorValues::makeDigestSchedule(QTime time,
                                                       const std::set<ScheduleWeekday>& weekdays) const {
    // An invalid QTime reports -1 for its parts, so it is turned into 00:00 here; unlike for the
    // fetch schedule, no clamp follows that would catch it.
    const auto hour = time.isValid() ? time.hour() : 0;
    const auto minute = time.isValid() ? time.minute() : 0;
    return DailySchedule(m_context.workflowStore().state().digestScheduleEnabled, hour, minute, weekdays);
}

DigestScheduleNormalization
ScheduleEditorValues::deconflictedDigestSchedule(const DailySchedule& schedule,
                                                 const std::vector<WorkflowRecord>& workflows,
                                                 const std::string& currentWorkflowID) {
    std::set<int> used;
    for (const auto& workflow : workflows) {
        // The edited workflow's own stored minute must stay out, or keeping its time would clash
        // with itself.
        if (workflow.id != currentWorkflowID) {
            // Weekdays play no part: two reports at 08:30 clash even when they share no day.
            used.insert(minuteOfDay(workflow.digestSchedule.hour, workflow.digestSchedule.minute));
        }
    }
    const int own = minuteOfDay(schedule.hour, schedule.minute);
    if (!used.contains(own)) {
        return {schedule, std::nullopt};
    }
    const int moved = WorkflowScheduleDefaults::resolveAvailableMinute(own, used);
    auto adjusted = schedule;
    // Splits the minute of the day again: 511 becomes 08:31.
    adjusted.hour = moved / 60;
    adjusted.minute = moved % 60;
    adjusted.weekdays =
        DailySchedule::normalizedWeekdays({schedule.weekdays.begin(), schedule.weekdays.end()});
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", moved / 60, moved % 60);
    return {adjusted, std::string("日报时间与其他工作流冲突，已自动调整为 ") + text + "。"};
}

QCoro::Task<DigestScheduleNormalization>
ScheduleEditorValues::normalizedDigestSchedule(QTime time, std::set<ScheduleWeekday> weekdays,
                                               std::string currentWorkflowID) {
    // Built before the wait, so the enabled switch is the one at the time of the call.
    const auto schedule = makeDigestSchedule(time, weekdays);
    // The work holds its own shared handle, which keeps the database alive while the pool reads.
    auto list = [database = m_context.services().database.shared()](std::stop_token) {
        return database->workflows().listWorkflows();
    };
    const auto workflows = co_await m_context.run(std::move(list));
    auto result = deconflictedDigestSchedule(schedule, workflows, currentWorkflowID);
    if (result.adjustmentMessage) {
        const auto picker = date(result.schedule.hour, result.schedule.minute);
        m_context.workflowStore().update([&](WorkflowStoreState& state) { state.digestTime = picker; });
    }
    co_return result;
}

void ScheduleEditorValues::setFetchIntervalDays(int days) {
    const int clamped = std::clamp(days, minimumFetchIntervalDays, maximumFetchIntervalDays);
    m_context.workflowStore().update(
        [clamped](WorkflowStoreState& state) { state.fetchIntervalDays = clamped; });
}

void ScheduleEditorValues::setFetchTime(QTime time) {
    if (time.isValid()) {
        m_context.workflowStore().update([time](WorkflowStoreState& state) { state.fetchTime = time; });
    }
}

void ScheduleEditorValues::setDigestTime(QTime time) {
    if (time.isValid()) {
        m_context.workflowStore().update([time](WorkflowStoreState& state) { state.digestTime = time; });
    }
}

void ScheduleEditorValues::setDigestWeekdays(const std::set<ScheduleWeekday>& weekdays) {
    if (!weekdays.empty()) {
        m_context.workflowStore().update(
            [&weekdays](WorkflowStoreState& state) { state.digestWeekdays = weekdays; });
    }
}

void ScheduleEditorValues::randomizeFetchScheduleTime() {
    // The remainder, 0 to 299, is shifted by 360 minutes: a hash of 1234 leaves 34, giving 394, or
    // 06:34.
    const auto minute =
        static_cast<int>(WorkflowScheduleDefaults::stableHash(m_context.environment().makeUUID()) % 300) +
        360;
    const auto picker = date(minute / 60, minute % 60);
    m_context.workflowStore().update([&](WorkflowStoreState& state) { state.fetchTime = picker; });
}

void ScheduleEditorValues::randomizeDigestScheduleTime() {
    const auto& store = m_context.workflowStore().state();
    std::set<int> used;
    for (const auto& workflow : store.workflows) {
        // With no selection, every listed workflow counts as another one.
        if (workflow.id != store.selectedWorkflowID) {
            used.insert(minuteOfDay(workflow.digestSchedule.hour, workflow.digestSchedule.minute));
        }
    }
    // The remainder, 0 to 539, plus 720 covers 720 to 1259, the same window the search below is
    // given.
    const auto preferred =
        static_cast<int>(WorkflowScheduleDefaults::stableHash(m_context.environment().makeUUID()) % 540) +
        720;
    const auto minute =
        WorkflowScheduleDefaults::resolveAvailableMinute(preferred, used, std::pair(720, 1259));
    const auto picker = date(minute / 60, minute % 60);
    m_context.workflowStore().update([&](WorkflowStoreState& state) { state.digestTime = picker; });
}

} // namespace vellicor
