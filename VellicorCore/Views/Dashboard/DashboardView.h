#pragma once

#include "Domain/PaperPoolFilter.h"
#include "Platform/Clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace vellicor {

// What the dashboard draws, worked out by `DashboardPresenter`: every text,
// every enabled state and the rows of the lists. The page only draws it.

struct DashboardButtonView {
    QString text;
    bool enabled = false;
    bool operator==(const DashboardButtonView&) const = default;
};

// One counter tile; a press opens the paper database with `paperFilter`, or
// the report history on its completed reports when `opensReports`.
struct DashboardTileView {
    QString title;
    QString value;
    QString unit;
    QString detail;
    QString help;
    QString accessibleName;
    PaperPoolFilter paperFilter = PaperPoolFilter::all;
    bool opensReports = false;
    bool operator==(const DashboardTileView&) const = default;
};

struct DashboardRunPanelView {
    QString badge;
    QString title;
    // With a run of the workflow going on: when it started (the elapsed line
    // follows the clock from there) and how far its paper jobs are.
    std::optional<Date> activeRunStartedAt;
    QString elapsed;
    bool showsProgressBar = false;
    int progressValue = 0;
    int progressTotal = 0;
    QString progressText;
    bool showsSpinner = false;
    // Without one: what the next report takes and what the last fetch brought.
    QString batchLine;
    std::optional<QString> latestFetchLine;
    QString footer;
    bool operator==(const DashboardRunPanelView&) const = default;
};

struct DashboardScheduleRowView {
    QString title;
    QString time;
    QString label;
    QString next;
    QString badge;
    bool enabled = false;
    bool operator==(const DashboardScheduleRowView&) const = default;
};

struct DashboardScheduleView {
    bool editEnabled = false;
    // The two rows exist only with a selected workflow.
    std::optional<std::array<DashboardScheduleRowView, 2>> rows;
    QString footer;
    bool operator==(const DashboardScheduleView&) const = default;
};

struct DashboardFailureRowView {
    std::int64_t paperID = 0;
    QString title;
    std::optional<QString> error;
    QString buttonText;
    // Re-queues the analysis; otherwise re-sends the paper's report.
    bool retriesAnalysis = false;
    bool operator==(const DashboardFailureRowView&) const = default;
};

struct DashboardFailureView {
    bool visible = false;
    QString header;
    QString breakdown;
    QString toggleText;
    bool expanded = false;
    // Every action of the box (the toggle excepted) while nothing runs.
    bool actionsEnabled = false;
    bool retryAnalysisEnabled = false;
    bool retryDeliveriesEnabled = false;
    std::vector<DashboardFailureRowView> rows;
    bool operator==(const DashboardFailureView&) const = default;
};

struct DashboardTrendColumnView {
    QString count;
    double barHeight = 2.0;
    bool isToday = false;
    QString dayOfMonth;
    QString accessibleName;
    bool operator==(const DashboardTrendColumnView&) const = default;
};

struct DashboardTrendView {
    QString total;
    std::vector<DashboardTrendColumnView> columns;
    bool operator==(const DashboardTrendView&) const = default;
};

struct DashboardReportRowView {
    std::int64_t reportID = 0;
    QString title;
    QString createdAt;
    QString badge;
    // The stored PDF; no PDF button without one.
    std::optional<QString> pdfPath;
    bool operator==(const DashboardReportRowView&) const = default;
};

struct DashboardView {
    QString title;
    QString date;
    std::optional<QString> eyebrow;
    DashboardButtonView fetchButton;
    DashboardButtonView reportButton;
    std::array<DashboardTileView, 5> tiles;
    DashboardRunPanelView run;
    DashboardScheduleView schedule;
    DashboardFailureView failures;
    // The first-steps card stands in for the trend and reports while the
    // workflow has no paper.
    bool showsFirstSteps = false;
    DashboardTrendView trend;
    std::vector<DashboardReportRowView> reports;
    QString footerLeft;
    QString footerRight;
    bool operator==(const DashboardView&) const = default;
};

} // namespace vellicor
