#pragma once

#include "Domain/DashboardDayCount.h"
#include "Platform/Clock.h"
#include "State/ReportDeliveryState.h"
#include "Views/Dashboard/DashboardPageSnapshot.h"
#include "Views/Dashboard/DashboardView.h"

#include <cstdint>
#include <vector>

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vellicor {

// The dashboard's rules: from a snapshot of the state and the current time
// to everything the page draws. Dates and numbers are written in the
// Chinese locale, dates in the snapshot's time zone. Pure.
class DashboardPresenter {
public:
    DashboardPresenter() = delete;

    static DashboardView present(const DashboardPageSnapshot& snapshot, Date now);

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
    static DashboardRunPanelView runPanel(const DashboardPageSnapshot& snapshot, Date now);
    static DashboardScheduleView schedulePanel(const DashboardPageSnapshot& snapshot);
    static DashboardFailureView failureQueue(const DashboardPageSnapshot& snapshot);
    static DashboardTrendView trend(const std::vector<DashboardDayCount>& additions, const QTimeZone& zone);
};

} // namespace vellicor
