#pragma once

#include "Platform/Clock.h"
#include "Views/Dashboard/DashboardView.h"

#include <memory>

#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QProgressBar;
class QVBoxLayout;

namespace vellicor {

class DesktopServices;
class NavigationConcern;
class PaperBrowser;
class ReportHistory;
class RetryOperations;
class RootFrame;
class RowList;
class ShellOperations;
class StateTimer;
class StateTimers;
class WorkspaceBadge;
class WorkspaceButton;
class WorkspaceLabel;
class WorkspacePageHeader;
class WorkspacePanel;
class WorkspaceRoundedBox;
class WorkspaceSpinner;

// The dashboard page: header with the run buttons, the five counters, the
// run and schedule panels, the failure queue, the seven-day trend with the
// latest reports (or the first-steps card) and the footer. Built once; each
// `apply` sets what changed without sending any of the page's own signals,
// and the user's presses call the state's operations through `Actions`
// (a run, retry or page opening goes on in the state). While a run of the workflow is
// going on and the page is shown, its elapsed line follows the clock every
// second. GUI thread only.
class DashboardPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds elapsedTick{1000};

    // What the page's presses call; all of it outlives the page.
    struct Actions {
        // The run buttons.
        ShellOperations& shell;
        // The failure queue's retries.
        RetryOperations& retries;
        // The counters and the failure queue open the paper database filtered.
        PaperBrowser& papers;
        // The counters and the report links open the history.
        ReportHistory& reports;
        // "设置文献订阅" opens the subscriptions.
        NavigationConcern& navigation;
        // "编辑计划" opens the window's run-plan sheet.
        RootFrame& frame;
        // A report's stored PDF.
        DesktopServices& desktop;
    };

    // `timers` outlive the page.
    DashboardPage(Actions actions, StateTimers& timers, NowFunction now, QWidget* parent = nullptr);
    ~DashboardPage() override;

    void apply(const DashboardView& view);
    const DashboardView& view() const { return m_view; }
    // The elapsed line is waiting for its next tick.
    bool isTicking() const { return m_tick != nullptr; }

signals:
    // "查看并处理" or "收起" was pressed; the window keeps the flag.
    void failureQueueToggled();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildMetrics();
    QWidget* buildRunPanel();
    QWidget* buildSchedulePanel();
    QWidget* buildFailureBox();
    QWidget* buildLowerRow();
    QWidget* buildFirstSteps();
    QWidget* buildFooter();

    void applyRun(const DashboardRunPanelView& run);
    void applySchedule(const DashboardScheduleView& schedule);
    void applyFailures(const DashboardFailureView& failures, bool updateRows);
    void applyTrend(const DashboardTrendView& trend);
    void applyReports(const std::vector<DashboardReportRowView>& reports);
    // One row of the failure list (its rule above it) and of the reports.
    QWidget* makeFailureRow(const DashboardFailureRowView& paper, bool actionsEnabled);
    QWidget* makeReportRow(const DashboardReportRowView& report, QWidget* panel);
    void followElapsedTick();
    void tickElapsed();

    Actions m_actions;
    StateTimers& m_timers;
    NowFunction m_now;
    DashboardView m_view;
    bool m_applied = false;
    std::unique_ptr<StateTimer> m_tick;

    WorkspacePageHeader* m_header = nullptr;
    WorkspaceButton* m_fetchButton = nullptr;
    WorkspaceButton* m_reportButton = nullptr;
    struct Tile {
        QWidget* button = nullptr;
        WorkspaceLabel* title = nullptr;
        WorkspaceLabel* value = nullptr;
        WorkspaceLabel* unit = nullptr;
        WorkspaceLabel* detail = nullptr;
    };
    std::array<Tile, 5> m_tiles;

    WorkspaceBadge* m_runBadge = nullptr;
    WorkspaceLabel* m_runTitle = nullptr;
    WorkspaceLabel* m_elapsed = nullptr;
    QWidget* m_progressRow = nullptr;
    QProgressBar* m_progressBar = nullptr;
    WorkspaceLabel* m_progressText = nullptr;
    WorkspaceSpinner* m_spinner = nullptr;
    WorkspaceLabel* m_batchLine = nullptr;
    WorkspaceLabel* m_latestFetchLine = nullptr;
    WorkspaceLabel* m_runFooter = nullptr;

    WorkspaceButton* m_editSchedule = nullptr;
    QWidget* m_scheduleRows = nullptr;
    struct ScheduleRow {
        WorkspaceLabel* time = nullptr;
        WorkspaceLabel* title = nullptr;
        WorkspaceLabel* label = nullptr;
        WorkspaceLabel* next = nullptr;
        WorkspaceBadge* badge = nullptr;
    };
    std::array<ScheduleRow, 2> m_scheduleRowViews;
    WorkspaceLabel* m_scheduleFooter = nullptr;

    WorkspaceRoundedBox* m_failureBox = nullptr;
    WorkspaceLabel* m_failureHeader = nullptr;
    WorkspaceLabel* m_failureBreakdown = nullptr;
    WorkspaceButton* m_failureToggle = nullptr;
    QWidget* m_failureActions = nullptr;
    WorkspaceButton* m_retryAnalysis = nullptr;
    WorkspaceButton* m_retryDeliveries = nullptr;
    WorkspaceButton* m_showAllFailures = nullptr;
    QWidget* m_failureList = nullptr;
    std::unique_ptr<RowList> m_failureRows;

    QWidget* m_lowerRow = nullptr;
    WorkspaceLabel* m_trendTotal = nullptr;
    QHBoxLayout* m_trendBars = nullptr;
    WorkspaceLabel* m_noReports = nullptr;
    std::unique_ptr<RowList> m_reportRows;
    WorkspacePanel* m_firstSteps = nullptr;

    WorkspaceLabel* m_footerLeft = nullptr;
    WorkspaceLabel* m_footerRight = nullptr;
};

} // namespace vellicor
