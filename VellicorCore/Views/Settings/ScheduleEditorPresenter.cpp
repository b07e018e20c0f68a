/*
 * Turns a workflow's stored schedules into an editable draft, the draft into what the sheet shows,
 * and the draft back into schedules for saving. initialDraft opens the cycle, toggledWeekday and
 * suggestedFetchTime supply new values while editing, present rebuilds the view from the current
 * draft, and schedules closes it. The functions keep no state between calls, so the caller holds
 * the draft and replaces its values.
 */
#include "Views/Settings/ScheduleEditorPresenter.h"

#include "Domain/WorkflowScheduleDefaults.h"
#include "Shell/UserFacingMessage.h"

namespace vellicor {

// The check runs on the 64-bit values, before the casts, so a huge number cannot wrap into a valid
// int. 23:59 passes; 24:00 gives the fallback whole, not a mix of stored and fallback parts.
QTime ScheduleEditorPresenter::timeOfDay(std::int64_t hour, std::int64_t minute, QTime fallback) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return fallback;
    }
    return QTime(static_cast<int>(hour), static_cast<int>(minute));
}

ScheduleEditorDraft ScheduleEditorPresenter::initialDraft(const WorkflowRecord& workflow, QTime now) {
    ScheduleEditorDraft draft;
    const auto& fetch = workflow.fetchSchedule;
    const auto& digest = workflow.digestSchedule;
    draft.fetchTime = timeOfDay(fetch.hour, fetch.minute, now);
    draft.digestTime = timeOfDay(digest.hour, digest.minute, now);
    draft.interval = fetch.intervalDays;
    // The set keeps a repeated day once, which lets toggledWeekday judge the last day by size.
    draft.weekdays = std::set<ScheduleWeekday>(digest.weekdays.begin(), digest.weekdays.end());
    draft.fetchEnabled = fetch.isEnabled;
    draft.digestEnabled = digest.isEnabled;
    return draft;
}

std::set<ScheduleWeekday> ScheduleEditorPresenter::toggledWeekday(std::set<ScheduleWeekday> weekdays,
                                                                  ScheduleWeekday day) {
    if (weekdays.contains(day)) {
        // With Monday and Tuesday chosen, a click on Monday leaves Tuesday; a second click on
        // Tuesday changes nothing, so a click cannot empty the set.
        if (weekdays.size() >= 2) {
            weekdays.erase(day);
        }
    } else {
        weekdays.insert(day);
    }
    return weekdays;
}

QTime ScheduleEditorPresenter::suggestedFetchTime(std::string_view identifier) {
    // 360 is 06:00 in minutes and the remainder adds 0 to 299, so the latest result is 659, or
    // 10:59. A remainder of 125 gives 485, which splits into 08:05.
    const auto minuteOfDay = 360 + WorkflowScheduleDefaults::stableHash(identifier) % 300;
    return QTime(static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60));
}

QString ScheduleEditorPresenter::intervalLabel(std::int64_t interval) {
    return QStringLiteral("每 ") + QString::number(interval) + QStringLiteral(" 天抓取一次");
}

QString ScheduleEditorPresenter::caption(const QString& timeZoneID) {
    return timeZoneID +
           QStringLiteral(
               " · 应用保持运行且电脑唤醒时执行。暂停计划不影响手动运行，也不会中止已经开始的任务。");
}

QString ScheduleEditorPresenter::saveLabel(bool saving) {
    return saving ? QStringLiteral("保存中…") : QStringLiteral("保存计划");
}

std::pair<FetchSchedule, DailySchedule> ScheduleEditorPresenter::schedules(const ScheduleEditorDraft& draft) {
    // An invalid QTime reports -1 for its hour and minute; it is stored as 00:00 instead.
    const auto hourOf = [](QTime time) { return time.isValid() ? time.hour() : 0; };
    const auto minuteOf = [](QTime time) { return time.isValid() ? time.minute() : 0; };
    return {
        FetchSchedule(draft.fetchEnabled, hourOf(draft.fetchTime), minuteOf(draft.fetchTime), draft.interval),
        DailySchedule(draft.digestEnabled, hourOf(draft.digestTime), minuteOf(draft.digestTime),
                      draft.weekdays)};
}

ScheduleEditorView ScheduleEditorPresenter::present(const ScheduleEditorDraft& draft,
                                                    const QString& workflowName, const QString& timeZoneID) {
    ScheduleEditorView view;
    view.subtitle = workflowName;
    view.fetchEnabled = draft.fetchEnabled;
    view.digestEnabled = draft.digestEnabled;
    view.intervalLabel = intervalLabel(draft.interval);
    const auto& days = scheduleWeekdayAllCases();
    // The view's array has a fixed seven places, hence the second bound; places not reached stay
    // false. Chips match days by position, so both must keep the same order.
    for (std::size_t index = 0; index < days.size() && index < view.weekdaySelected.size(); ++index) {
        view.weekdaySelected[index] = draft.weekdays.contains(days[index]);
    }
    view.caption = caption(timeZoneID);
    if (draft.error) {
        view.error = UserFacingMessage::error(*draft.error);
    }
    view.saveLabel = saveLabel(draft.saving);
    view.sheetEnabled = !draft.saving;
    return view;
}

} // namespace vellicor
