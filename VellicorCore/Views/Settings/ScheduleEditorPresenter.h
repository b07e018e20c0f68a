#pragma once

#include "Domain/DailySchedule.h"
#include "Domain/FetchSchedule.h"
#include "Domain/WorkflowRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <QString>
#include <QTime>

namespace vellicor {

// What the run plan sheet is editing: its own copies of the workflow's two
// schedules, and whether a save is running or the last one failed.
struct ScheduleEditorDraft {
    QTime fetchTime;
    QTime digestTime;
    std::int64_t interval = 1;
    std::set<ScheduleWeekday> weekdays;
    bool fetchEnabled = true;
    bool digestEnabled = true;
    bool saving = false;
    std::optional<QString> error;

    bool operator==(const ScheduleEditorDraft&) const = default;
};

// What the sheet shows of a draft.
struct ScheduleEditorView {
    QString subtitle;
    bool fetchEnabled = true;
    bool digestEnabled = true;
    QString intervalLabel;
    // Monday to Sunday.
    std::array<bool, 7> weekdaySelected{};
    QString caption;
    std::optional<QString> error;
    QString saveLabel;
    // Everything, its buttons and keys included, is off while saving.
    bool sheetEnabled = true;

    bool operator==(const ScheduleEditorView&) const = default;
};

// The run plan sheet's rules, apart from the widgets.
class ScheduleEditorPresenter {
public:
    ScheduleEditorPresenter() = delete;

    static constexpr int minimumInterval = 1;
    static constexpr int maximumInterval = 30;

    // The time of day of a stored hour and minute; `fallback` when they make
    // no time of day.
    static QTime timeOfDay(std::int64_t hour, std::int64_t minute, QTime fallback);
    // The sheet's values as it opens for `workflow`.
    static ScheduleEditorDraft initialDraft(const WorkflowRecord& workflow, QTime now);

    // A click on a weekday chip: a chosen day is dropped unless it is the
    // last one; another day is added.
    static std::set<ScheduleWeekday> toggledWeekday(std::set<ScheduleWeekday> weekdays, ScheduleWeekday day);
    // The suggested fetch time for a random identifier's text: from 06:00 to 10:59.
    static QTime suggestedFetchTime(std::string_view identifier);

    static QString intervalLabel(std::int64_t interval);
    // The time zone's identifier before the note on when plans run.
    static QString caption(const QString& timeZoneID);
    static QString saveLabel(bool saving);

    // The two schedules the save stores, brought into range by their types.
    static std::pair<FetchSchedule, DailySchedule> schedules(const ScheduleEditorDraft& draft);

    static ScheduleEditorView present(const ScheduleEditorDraft& draft, const QString& workflowName,
                                      const QString& timeZoneID);
};

} // namespace vellicor
