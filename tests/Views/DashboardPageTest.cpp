/*
 * Drives the dashboard page through its buttons and checks what reaches the model, the shell and
 * the desktop. What the page draws comes from a DashboardTestState that the test makes by hand,
 * while its clicks act on a real model with a stored workflow, so the two can differ on purpose.
 * The usual path is show() with a state, a click on a widget found by name, settle() for work that
 * was started, then a look at the model. Time comes from a fake clock and timers that the tests
 * move forward themselves.
 */
#include "Views/Dashboard/DashboardPage.h"
#include "Views/Dashboard/DashboardPresenter.h"

#include "DashboardTestState.h"
#include "Domain/FetchedPaper.h"
#include "Platform/EnumText.h"
#include "Shell/RootFrame.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/RetryOperations.h"
#include "State/StartupState.h"
#include "State/StateReload.h"
#include "State/WorkflowLifecycle.h"
#include "StateSupport/AwaitTask.h"
#include "StateSupport/FakeStateTimers.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/SQLiteDatabase.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

using namespace std::chrono_literals;

// A fixed instant, used for the clock and for run start times, so that elapsed times come out the
// same on each run.
Date pageTestNow() {
    return dateFromMilliseconds(1'797'471'000'000);
}

// The plain case that other states are built from: a selected workflow, 3 queued papers and 40 in
// all, with no failures, reports or runs filled in.
DashboardTestState pageTestState() {
    DashboardTestState state;
    WorkflowRecord workflow;
    workflow.id = "w1";
    workflow.name = "神经科学";
    state.selectWorkflow(workflow);
    state.pipeline.queuedCount = 3;
    // Above zero, so the first-steps card stays away.
    state.pipeline.dashboardMetrics.totalPapers = 40;
    return state;
}

// Adds one failed analysis and one failed delivery with the queue expanded. The ids become part of
// the retry button names, so a test that really retries passes the ids of stored papers.
DashboardTestState pageTestFailures(bool busy, std::int64_t analysisID = 11, std::int64_t deliveryID = 12) {
    auto state = pageTestState();
    state.pipeline.analysisFailedCount = 1;
    state.pipeline.deliveryFailedCount = 1;
    state.failureQueueExpanded = true;
    // One running retry, here of deliveries, is enough to hold back all failure actions, including
    // those for analyses.
    state.pipeline.isRetryingDeliveries = busy;
    PaperRecord analysis;
    analysis.id = analysisID;
    analysis.citation.title = "Analysis failed";
    analysis.state = PaperState::analysisFailed;
    PaperRecord delivery;
    delivery.id = deliveryID;
    delivery.citation.title = "Delivery failed";
    delivery.state = PaperState::deliveryFailed;
    state.pipeline.failedPapers = {analysis, delivery};
    return state;
}

RunRecord pageTestRunningFetch(Date startedAt) {
    RunRecord run;
    run.id = 4;
    run.kind = RunKind::fetch;
    run.status = RunStatus::running;
    run.startedAt = startedAt;
    return run;
}

// The page over a real state with one stored workflow, selected, in the
// main window's frame (its run-plan sheet); the page's presses change that
// state. The views it draws are the test's own.
class DashboardPageTest : public RoutedWindowTest {
protected:
    DashboardPageTest() {
        // The clock is set before the model and the page are made, so both start at the test's
        // time.
        m_clock.set(pageTestNow());
        m_model = makeModel();
        m_workflowID = storeWorkflows({"神经科学"}).front().id;
        // Loaded as at launch and switched to: a retry saves the loaded
        // configuration first.
        awaitTask(m_model->reload().reloadState());
        awaitTask(m_model->workflowLifecycle().switchWorkflowNow(m_workflowID));
        // The launch's content work is done: a retry goes straight to its step.
        m_model->startup().update([](StartupState& state) { state.didFinishContentBootstrap = true; });
        openWindow();
        // The page gets the parts of the model its buttons act on, plus the shell, the frame and
        // the desktop, which the tests read back afterwards.
        m_page = std::make_unique<DashboardPage>(
            DashboardPage::Actions{*m_shell, m_model->retryOperations(), m_model->paperBrowser(),
                                   m_model->reportHistory(), m_model->navigation(), m_view->frame(),
                                   *m_desktop},
            m_pageTimers, m_clock.function());
        m_page->resize(1000, 900);
    }

    void show(const DashboardTestState& state) {
        // Goes through the presenter, so these tests cover it together with the page. Calling
        // show() again applies a new state to the same page, as a refresh does.
        m_page->apply(state.present(m_clock.now()));
        m_page->show();
        // Lets pending layout and paint events run before a test looks at the widgets.
        QApplication::processEvents();
    }

    template <class Widget = QAbstractButton>
    Widget* find(const QString& name) const {
        return namedChild<Widget>(m_page.get(), name);
    }

    // Reads the model's own state, not the hand-made state the page was last given.
    const PipelineStoreState& pipeline() const { return m_model->pipelineStore().state(); }
    SidebarSection section() const { return m_model->navigation().state().selectedSection; }
    std::string statusBanner() const {
        const auto& messages = m_model->messages().state().workflowStatusMessagesByID;
        const auto found = messages.find(m_workflowID);
        // No entry reads as an empty text, so a table row can expect "" when an action leaves no
        // message.
        return found == messages.end() ? "" : found->second;
    }
    // A paper of the workflow stored with that state; its id.
    std::int64_t storePaper(const std::string& title, PaperState state) {
        auto& database = *m_model->services().database;
        FetchedPaper paper;
        paper.openAlexID = "W-" + title;
        paper.citation.title = title;
        paper.issn = "1234-5678";
        database.papers().upsertFetchedPapers({paper}, m_workflowID, false);
        // The database assigns the id, so the paper is read back by its OpenAlex id.
        const auto id = database.papers().fetchPapers(m_workflowID, {paper.openAlexID}).front().id;
        setPaperState(id, state);
        return id;
    }
    void setPaperState(std::int64_t id, PaperState state) {
        // Written directly in SQL, so a paper can be put in a state without the steps that
        // normally lead there.
        m_model->services().database->withConnection([&](SQLiteDatabase& connection) {
            connection.execute("UPDATE papers SET state = ? WHERE id = ?;", {enumText(state), id});
        });
    }

    std::string m_workflowID;
    // The page's own clock ticks, apart from the window's.
    FakeStateTimers m_pageTimers{m_clock};
    // Declared after the timers so that it is destroyed before them.
    std::unique_ptr<DashboardPage> m_page;
};

} // namespace

TEST_F(DashboardPageTest, RunButtonsStartTheirRunsAndWaitWhileBusy) {
    show(pageTestState());
    auto* fetch = find<WorkspaceButton>(QStringLiteral("fetchButton"));
    auto* report = find<WorkspaceButton>(QStringLiteral("reportButton"));
    fetch->click();
    report->click();
    // The calls are compared in order: the fetch button asks the shell for a fetch, the report
    // button for a digest.
    EXPECT_EQ(m_shell->calls, (std::vector<std::string>{"fetch", "digest"}));

    auto fetching = pageTestState();
    fetching.pipeline.isFetching = true;
    show(fetching);
    EXPECT_EQ(fetch->text(), QStringLiteral("抓取中…"));
    EXPECT_FALSE(fetch->isEnabled());
    EXPECT_FALSE(report->isEnabled());
    // click() on a disabled button does nothing, so the count below stays at 2.
    fetch->click();
    report->click();
    EXPECT_EQ(m_shell->calls.size(), 2U);

    auto empty = pageTestState();
    // An empty queue leaves nothing to report on but does not stop a fetch.
    empty.pipeline.queuedCount = 0;
    show(empty);
    EXPECT_TRUE(fetch->isEnabled());
    EXPECT_FALSE(report->isEnabled());
    EXPECT_EQ(report->text(), QStringLiteral("生成并推送报告"));
}

// Presses each failure action against papers that are really stored and reads the message left for
// the workflow.
TEST_F(DashboardPageTest, FailureActionsRetryAllOrOnePaper) {
    const auto first = storePaper("Analysis failed", PaperState::analysisFailed);
    const auto second = storePaper("Also failed", PaperState::analysisFailed);
    const auto undelivered = storePaper("Delivery failed", PaperState::deliveryFailed);
    struct Row {
        QString button;
        const char* banner;
        std::function<void()> check = [] {};
    };
    // The first button requeues both stored analysis failures, hence 2, although the page was told
    // of one: the count comes from the database. The single retry touches its own paper, hence 1.
    // No report is stored for the failed delivery, so both delivery actions answer that there is
    // nothing to send.
    const std::vector<Row> rows{
        {QStringLiteral("retryAnalysisButton"), "已重新入队 2 篇分析失败论文。"},
        {QStringLiteral("failureRetry%1").arg(first), "已重新入队 1 篇分析失败论文。"},
        {QStringLiteral("retryDeliveriesButton"), "当前没有可重试的失败投递。"},
        {QStringLiteral("failureRetry%1").arg(undelivered), "未找到这篇论文对应的失败投递报告。"},
        {QStringLiteral("showAllFailuresButton"), "",
         [this] {
             EXPECT_EQ(section(), SidebarSection::database);
             EXPECT_EQ(pipeline().paperFilter, PaperPoolFilter::needsAttention);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button.toStdString());
        // An earlier row may have requeued these papers, so both are made failures again;
        // otherwise the counts would depend on the order of the rows.
        setPaperState(first, PaperState::analysisFailed);
        setPaperState(second, PaperState::analysisFailed);
        // Cleared so that the message read below belongs to this row.
        m_model->messages().update([](MessagesState& state) { state = {}; });
        route(SidebarSection::dashboard);
        show(pageTestFailures(false, first, undelivered));
        find(row.button)->click();
        // The retry runs on after the click, and its message is there once the work has settled.
        settle();
        EXPECT_EQ(statusBanner(), row.banner);
        row.check();
    }
    // The label follows the state of the paper: a failed analysis is queued again, a failed
    // delivery is sent again.
    EXPECT_EQ(find<WorkspaceButton>(QStringLiteral("failureRetry%1").arg(first))->text(),
              QStringLiteral("重新入队"));
    EXPECT_EQ(find<WorkspaceButton>(QStringLiteral("failureRetry%1").arg(undelivered))->text(),
              QStringLiteral("补发报告"));
}

TEST_F(DashboardPageTest, EveryFailureActionWaitsWhileARetryRunsButTheToggleWorks) {
    show(pageTestFailures(true));
    // A copy, not a reference, so that it can be compared with the state after the clicks.
    const auto banners = m_model->messages().state();
    for (const auto* name : {"retryAnalysisButton", "retryDeliveriesButton", "showAllFailuresButton",
                             "failureRetry11", "failureRetry12"}) {
        SCOPED_TRACE(name);
        auto* button = find(QString::fromLatin1(name));
        EXPECT_FALSE(button->isEnabled());
        button->click();
    }
    settle();
    EXPECT_EQ(section(), SidebarSection::dashboard);
    EXPECT_EQ(m_model->messages().state(), banners);
    // Busy was set in the drawn state alone, so these flags would become true if a click had got
    // through to the model.
    EXPECT_FALSE(pipeline().isRetryingAnalysisFailures);
    EXPECT_FALSE(pipeline().isRetryingDeliveries);

    // The page announces the toggle by a signal and leaves the expanded flag to its owner, which
    // is why the signal is what is counted.
    QSignalSpy toggled(m_page.get(), &DashboardPage::failureQueueToggled);
    auto* toggle = find<WorkspaceButton>(QStringLiteral("failureToggle"));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_EQ(toggle->text(), QStringLiteral("收起"));
    toggle->click();
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(DashboardPageTest, CollapsedOrAbsentFailureQueue) {
    auto collapsed = pageTestFailures(false);
    collapsed.failureQueueExpanded = false;
    show(collapsed);
    // Collapsing hides the actions and the papers, but the box stays with its toggle so that the
    // failures remain noticeable.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("failureBox"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("retryAnalysisButton"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("failureRetry11"))->isVisible());
    EXPECT_EQ(find<WorkspaceButton>(QStringLiteral("failureToggle"))->text(), QStringLiteral("查看并处理"));

    // Without failures the whole box goes, not just its contents.
    show(pageTestState());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("failureBox"))->isVisible());
}

TEST_F(DashboardPageTest, TilesAndLinksOpenTheirPages) {
    auto state = pageTestState();
    ReportHeading withPDF;
    withPDF.id = 8;
    withPDF.title = "日报";
    withPDF.pdfPath = "/reports/8.pdf";
    ReportHeading withoutPDF;
    withoutPDF.id = 7;
    withoutPDF.title = "旧日报";
    // One report has a PDF and one has none, so that the PDF button can be checked both ways.
    state.pipeline.recentReports = {withPDF, withoutPDF};
    // Returns a check for use in a table row. The filter is captured by value because the returned
    // function runs after this call has ended.
    const auto papersOn = [this](PaperPoolFilter filter) {
        return [this, filter] {
            EXPECT_EQ(section(), SidebarSection::database);
            EXPECT_EQ(pipeline().paperFilter, filter);
        };
    };
    // The last argument is the report expected to be selected; nullopt means that none may be.
    const auto reportsOn = [this](ReportDeliveryFilter filter, std::optional<std::int64_t> reportID) {
        return [this, filter, reportID] {
            EXPECT_EQ(section(), SidebarSection::history);
            EXPECT_EQ(pipeline().historyTab, ReportHistoryTab::reports);
            EXPECT_EQ(pipeline().reportFilter, filter);
            EXPECT_EQ(pipeline().selectedReportID, reportID);
        };
    };
    struct Row {
        const char* button;
        std::function<void()> check;
    };
    // The PDF row stays on the dashboard because the file opens outside the application, and the
    // schedule row opens a sheet in the frame instead of changing the section.
    const std::vector<Row> rows{
        {"metricTile0", papersOn(PaperPoolFilter::recentFetch)},
        {"metricTile1", papersOn(PaperPoolFilter::all)},
        {"metricTile2", papersOn(PaperPoolFilter::pending)},
        {"metricTile3", papersOn(PaperPoolFilter::delivered)},
        {"metricTile4", reportsOn(ReportDeliveryFilter::completed, std::nullopt)},
        {"allReportsButton", reportsOn(ReportDeliveryFilter::all, std::nullopt)},
        {"reportTitle8", reportsOn(ReportDeliveryFilter::all, 8)},
        {"reportPDF8",
         [this] {
             EXPECT_EQ(m_desktop->openedURLs,
                       std::vector{QUrl::fromLocalFile(QStringLiteral("/reports/8.pdf"))});
             EXPECT_EQ(section(), SidebarSection::dashboard);
         }},
        {"showRunsButton",
         [this] {
             EXPECT_EQ(section(), SidebarSection::history);
             EXPECT_EQ(pipeline().historyTab, ReportHistoryTab::runs);
         }},
        {"editScheduleButton", [this] { EXPECT_TRUE(m_view->frame().scheduleEditorPresented()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        route(SidebarSection::dashboard);
        // Starts each row from filters that no row expects, so a matching filter must have been
        // set by the press. The selected report is not reset here; the rows that expect none come
        // before the one that selects report 8.
        m_model->pipelineStore().update([](PipelineStoreState& state) {
            state.historyTab = ReportHistoryTab::runs;
            state.reportFilter = ReportDeliveryFilter::incomplete;
            state.paperFilter = PaperPoolFilter::analyzing;
        });
        // The PDF row compares the whole list, so links opened earlier must not remain in it.
        m_desktop->openedURLs.clear();
        show(state);
        // What a press sets at once; the loads it starts end before the next row.
        find(QString::fromLatin1(row.button))->click();
        row.check();
        settle();
    }
    // Looked up directly because the button is meant to be absent: report 7 has no PDF path.
    EXPECT_EQ(m_page->findChild<QAbstractButton*>(QStringLiteral("reportPDF7")), nullptr);
    EXPECT_EQ(find(QStringLiteral("metricTile1"))->toolTip(),
              QStringLiteral("当前工作流全部入库文献，不受列表显示条数影响。"));
}

TEST_F(DashboardPageTest, FirstStepsCardStandsInUntilThereIsAPaper) {
    auto fresh = pageTestState();
    // No papers brings up the card in place of the trend and the reports, and with no workflow
    // selected there is no schedule to edit.
    fresh.pipeline.dashboardMetrics.totalPapers = 0;
    fresh.workflows.selectedWorkflowID.reset();
    show(fresh);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("firstStepsCard"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("trendAndReports"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("scheduleRows"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("editScheduleButton"))->isEnabled());
    find(QStringLiteral("setUpSubscriptionsButton"))->click();
    EXPECT_EQ(section(), SidebarSection::journals);

    // With 40 papers the card gives way to the normal panels. The state has no reports, so their
    // panel shows its placeholder.
    show(pageTestState());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("firstStepsCard"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("trendAndReports"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("noReports"))->isVisible());
}

TEST_F(DashboardPageTest, ElapsedLineTicksEverySecondOnlyWhileShown) {
    auto fetching = pageTestState();
    fetching.pipeline.isFetching = true;
    // Elapsed time counts whole minutes. A start 59 s ago reads 0, one second later 60 s reads 1,
    // and after another 60 s the total of 120 s reads 2.
    fetching.pipeline.recentRuns = {pageTestRunningFetch(pageTestNow() - 59s)};
    show(fetching);
    auto* elapsed = find<WorkspaceLabel>(QStringLiteral("runElapsed"));
    EXPECT_EQ(elapsed->text(), QStringLiteral("已运行 0 分钟 · 当前工作流"));
    EXPECT_TRUE(m_page->isTicking());
    m_pageTimers.advance(1s);
    EXPECT_EQ(elapsed->text(), QStringLiteral("已运行 1 分钟 · 当前工作流"));
    m_pageTimers.advance(60s);
    EXPECT_EQ(elapsed->text(), QStringLiteral("已运行 2 分钟 · 当前工作流"));

    // A hidden page must leave no timer pending, and showing it again has to start the ticking
    // anew.
    m_page->hide();
    EXPECT_FALSE(m_page->isTicking());
    EXPECT_EQ(m_pageTimers.pendingCount(), 0U);
    m_page->show();
    EXPECT_TRUE(m_page->isTicking());

    // The run ends: the panel returns to its idle form and the clock stops.
    show(pageTestState());
    // The page is still visible here, so it is the end of the run that stops the clock.
    EXPECT_FALSE(m_page->isTicking());
    EXPECT_EQ(m_pageTimers.pendingCount(), 0U);
    EXPECT_FALSE(elapsed->isVisible());
    // The idle title takes its number from the 3 queued papers of the base state.
    EXPECT_EQ(find<WorkspaceLabel>(QStringLiteral("runTitle"))->text(),
              QStringLiteral("3 篇文献，等待下一份报告"));
}

// Rebuilding the rows on each refresh would destroy a button the user may be about to press, so
// unchanged failures must keep the same widgets.
TEST_F(DashboardPageTest, ARefreshThatLeavesTheFailuresAloneKeepsTheirButtons) {
    show(pageTestFailures(false));
    auto* retry = find(QStringLiteral("failureRetry11"));
    auto refreshed = pageTestFailures(false);
    // Something outside the failure queue changes, which makes this a real refresh and not a
    // repeat of the same state.
    refreshed.pipeline.queuedCount = 9;
    show(refreshed);
    // Compares pointers: the same button object must still be there, not a new one of the same
    // name.
    EXPECT_EQ(m_page->findChild<QAbstractButton*>(QStringLiteral("failureRetry11")), retry);

    show(pageTestFailures(true));
    // Looked up again because a change in the busy state may replace the button, which would leave
    // the earlier pointer dangling.
    auto* waiting = find(QStringLiteral("failureRetry11"));
    EXPECT_FALSE(waiting->isEnabled());
}

TEST_F(DashboardPageTest, ANewReportGoesOnTopAndTheRowsStayingKeepTheirWidgets) {
    // Builds the base state with one report per id in the order given, so the newest goes first in
    // the list.
    const auto withReports = [](std::vector<std::int64_t> ids) {
        auto state = pageTestState();
        for (const auto id : ids) {
            ReportHeading report;
            report.id = id;
            report.title = "日报 " + std::to_string(id);
            state.pipeline.recentReports.push_back(report);
        }
        return state;
    };
    show(withReports({8, 7}));
    auto* kept = find(QStringLiteral("reportTitle8"));
    // Report 9 arrives, 8 stays and 7 drops out, which covers adding, keeping and removing in a
    // single update.
    show(withReports({9, 8}));
    // The row that stays keeps its widget even though it moves from first place to second.
    EXPECT_EQ(find(QStringLiteral("reportTitle8")), kept);
    EXPECT_EQ(m_page->findChild<QAbstractButton*>(QStringLiteral("reportTitle7")), nullptr);
    const auto top = [this](const char* name) {
        auto* widget = find<QWidget>(QString::fromLatin1(name));
        // Positions are mapped to the page because the y of a widget is relative to its own
        // parent. A smaller value is higher up.
        return widget->mapTo(m_page.get(), QPoint(0, 0)).y();
    };
    EXPECT_LT(top("reportTitle9"), top("reportTitle8"));
}

} // namespace vellicor::test
