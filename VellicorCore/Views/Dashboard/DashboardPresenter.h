#pragma once

#include "Domain/DashboardDayCount.h"
#include "Platform/Clock.h"
#include "State/JournalSubscriptionsState.h"
#include "State/PipelineStoreState.h"
#include "State/ReportDeliveryState.h"
#include "State/StartupState.h"
#include "State/WorkflowStoreState.h"
#include "Views/Dashboard/DashboardView.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vellicor {

// What the dashboard reads: the concerns' own fields, by reference.
struct DashboardInputs {
    const WorkflowStoreState& workflows;
    const PipelineStoreState& pipeline;
    const StartupState& startup;
    const JournalSubscriptionsState& subscriptions;
};

// The dashboard's rules: from the state's fields and the current time to
// everything the page draws. Dates and numbers are written in the Chinese
// locale, dates in `zone`. Pure.
class DashboardPresenter {
public:
    DashboardPresenter() = delete;

    // The page lists no more than this many of the newest reports.
    static constexpr std::size_t shownReportCount = 3;

    // `failureQueueExpanded` is the window's own flag: the failure list is
    // open. `zone`'s identifier heads the schedule's footer.
    static DashboardView present(const DashboardInputs& in, bool failureQueueExpanded, const QTimeZone& zone,
                                 Date now);

    // "已运行 {minutes} 分钟 · 当前工作流": whole minutes since `startedAt`,
    // 0 for a start that lies ahead.
    static QString elapsedText(Date startedAt, Date now);
    static std::int64_t elapsedMinutes(Date startedAt, Date now);
    // 2 points for an empty day, else count / scale × 64 but at least 4.
    static double barHeight(std::int64_t count, std::int64_t scale);
    static QString deliveryStateLabel(ReportDeliveryState state);
    // The locale's integer with grouping separators ("1,234").
    static QString groupedInteger(std::int64_t value);
    static QLocale locale();

private:
    static DashboardRunPanelView runPanel(const DashboardInputs& in, Date now);
    static DashboardScheduleView schedulePanel(const std::optional<WorkflowRecord>& workflow,
                                               const PipelineStoreState& pipeline, const QTimeZone& zone);
    static DashboardFailureView failureQueue(const DashboardInputs& in, bool expanded);
    static DashboardTrendView trend(const std::vector<DashboardDayCount>& additions, const QTimeZone& zone);
};

} // namespace vellicor
