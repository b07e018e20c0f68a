#include "Views/Dashboard/DashboardPage.h"
#include "Views/Dashboard/DashboardOperations.h"
#include "Views/Dashboard/DashboardPresenter.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "StateSupport/FakeStateTimers.h"
#include "Support/FakeClock.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vellicor;
using namespace std::chrono_literals;

namespace {

// Writes down every call as one line.
class RecordingDashboardOperations final : public DashboardOperations {
public:
    QStringList calls;

    void runFetchNow() override { calls << QStringLiteral("runFetchNow"); }
    void runDigestNow() override { calls << QStringLiteral("runDigestNow"); }
    void retryAnalysisFailures(std::vector<std::int64_t> paperIDs) override {
        QStringList ids;
        for (const auto id : paperIDs) {
            ids << QString::number(id);
        }
        calls << QStringLiteral("retryAnalysisFailures[%1]").arg(ids.join(QLatin1Char(',')));
    }
    void retryFailedDeliveries() override { calls << QStringLiteral("retryFailedDeliveries"); }
    void retryFailedDelivery(std::int64_t paperID) override {
        calls << QStringLiteral("retryFailedDelivery %1").arg(paperID);
    }
    void showPapers(PaperPoolFilter filter) override {
        const auto name = enumText(filter);
        calls << QStringLiteral("showPapers ") +
                     QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    void showReports(ReportDeliveryFilter filter, std::optional<std::int64_t> reportID) override {
        const auto name = filter == ReportDeliveryFilter::all         ? QStringLiteral("all")
                          : filter == ReportDeliveryFilter::completed ? QStringLiteral("completed")
                                                                      : QStringLiteral("incomplete");
        calls << QStringLiteral("showReports %1 %2")
                     .arg(name)
                     .arg(reportID ? QString::number(*reportID) : QStringLiteral("none"));
    }
    void showRunHistory() override { calls << QStringLiteral("showRunHistory"); }
    void showSubscriptions() override { calls << QStringLiteral("showSubscriptions"); }
    void editSchedule() override { calls << QStringLiteral("editSchedule"); }
    void openReportPDF(const QString& path) override { calls << QStringLiteral("openReportPDF ") + path; }

    // The calls in order, for readable failures.
    std::string text() const { return calls.join(QLatin1Char('|')).toStdString(); }
};

std::string pageTestCalls(const QStringList& calls) {
    return calls.join(QLatin1Char('|')).toStdString();
}

Date pageTestNow() {
    return dateFromMilliseconds(1'797'471'000'000);
}

DashboardPageSnapshot pageTestSnapshot() {
    DashboardPageSnapshot snapshot;
    snapshot.isBootstrappingApp = false;
    snapshot.timeZone = QTimeZone("Asia/Shanghai");
    WorkflowRecord workflow;
    workflow.id = "w1";
    workflow.name = "神经科学";
    snapshot.selectedWorkflow = workflow;
    snapshot.queuedCount = 3;
    snapshot.metrics.totalPapers = 40;
    return snapshot;
}

DashboardPageSnapshot pageTestFailures(bool busy) {
    auto snapshot = pageTestSnapshot();
    snapshot.analysisFailedCount = 1;
    snapshot.deliveryFailedCount = 1;
    snapshot.failureQueueExpanded = true;
    snapshot.isRetryingDeliveries = busy;
    PaperRecord analysis;
    analysis.id = 11;
    analysis.citation.title = "Analysis failed";
    analysis.state = PaperState::analysisFailed;
    PaperRecord delivery;
    delivery.id = 12;
    delivery.citation.title = "Delivery failed";
    delivery.state = PaperState::deliveryFailed;
    snapshot.failedPapers = {analysis, delivery};
    return snapshot;
}

RunRecord pageTestRunningFetch(Date startedAt) {
    RunRecord run;
    run.id = 4;
    run.kind = RunKind::fetch;
    run.status = RunStatus::running;
    run.startedAt = startedAt;
    return run;
}

class DashboardPageTest : public ::testing::Test {
protected:
    DashboardPageTest()
        : m_clock(pageTestNow())
        , m_timers(m_clock)
        , m_page(std::make_unique<DashboardPage>(m_operations, m_timers, m_clock.function())) {
        m_page->resize(1000, 900);
    }

    void show(const DashboardPageSnapshot& snapshot) {
        m_page->apply(DashboardPresenter::present(snapshot, m_clock.now()));
        m_page->show();
        QApplication::processEvents();
    }

    template <class Widget = QAbstractButton>
    Widget* find(const QString& name) const {
        auto* widget = m_page->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    test::FakeClock m_clock;
    test::FakeStateTimers m_timers;
    RecordingDashboardOperations m_operations;
    std::unique_ptr<DashboardPage> m_page;
};

} // namespace

TEST_F(DashboardPageTest, RunButtonsStartTheirRunsAndWaitWhileBusy) {
    show(pageTestSnapshot());
    auto* fetch = find<WorkspaceButton>(QStringLiteral("fetchButton"));
    auto* report = find<WorkspaceButton>(QStringLiteral("reportButton"));
    fetch->click();
    report->click();
    EXPECT_EQ(m_operations.text(),
              pageTestCalls(QStringList{QStringLiteral("runFetchNow"), QStringLiteral("runDigestNow")}));

    auto fetching = pageTestSnapshot();
    fetching.isFetching = true;
    show(fetching);
    EXPECT_EQ(fetch->text(), QStringLiteral("抓取中…"));
    EXPECT_FALSE(fetch->isEnabled());
    EXPECT_FALSE(report->isEnabled());
    fetch->click();
    report->click();
    EXPECT_EQ(m_operations.calls.size(), 2);

    auto empty = pageTestSnapshot();
    empty.queuedCount = 0;
    show(empty);
    EXPECT_TRUE(fetch->isEnabled());
    EXPECT_FALSE(report->isEnabled());
    EXPECT_EQ(report->text(), QStringLiteral("生成并推送报告"));
}

TEST_F(DashboardPageTest, FailureActionsRetryAllOrOnePaper) {
    show(pageTestFailures(false));
    find(QStringLiteral("retryAnalysisButton"))->click();
    find(QStringLiteral("retryDeliveriesButton"))->click();
    find(QStringLiteral("failureRetry11"))->click();
    find(QStringLiteral("failureRetry12"))->click();
    find(QStringLiteral("showAllFailuresButton"))->click();
    EXPECT_EQ(m_operations.text(), pageTestCalls(QStringList{QStringLiteral("retryAnalysisFailures[]"),
                                                             QStringLiteral("retryFailedDeliveries"),
                                                             QStringLiteral("retryAnalysisFailures[11]"),
                                                             QStringLiteral("retryFailedDelivery 12"),
                                                             QStringLiteral("showPapers needsAttention")}));
    EXPECT_EQ(find<WorkspaceButton>(QStringLiteral("failureRetry11"))->text(), QStringLiteral("重新入队"));
    EXPECT_EQ(find<WorkspaceButton>(QStringLiteral("failureRetry12"))->text(), QStringLiteral("补发报告"));
}

TEST_F(DashboardPageTest, EveryFailureActionWaitsWhileARetryRunsButTheToggleWorks) {
    show(pageTestFailures(true));
    for (const auto* name : {"retryAnalysisButton", "retryDeliveriesButton", "showAllFailuresButton",
                             "failureRetry11", "failureRetry12"}) {
        SCOPED_TRACE(name);
        auto* button = find(QString::fromLatin1(name));
        EXPECT_FALSE(button->isEnabled());
        button->click();
    }
    EXPECT_TRUE(m_operations.calls.isEmpty());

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
    EXPECT_TRUE(find<QWidget>(QStringLiteral("failureBox"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("retryAnalysisButton"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("failureRetry11"))->isVisible());
    EXPECT_EQ(find<WorkspaceButton>(QStringLiteral("failureToggle"))->text(), QStringLiteral("查看并处理"));

    show(pageTestSnapshot());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("failureBox"))->isVisible());
}

TEST_F(DashboardPageTest, TilesAndLinksOpenTheirPages) {
    auto snapshot = pageTestSnapshot();
    ReportHeading withPDF;
    withPDF.id = 8;
    withPDF.title = "日报";
    withPDF.pdfPath = "/reports/8.pdf";
    ReportHeading withoutPDF;
    withoutPDF.id = 7;
    withoutPDF.title = "旧日报";
    snapshot.recentReports = {withPDF, withoutPDF};
    show(snapshot);
    for (int index = 0; index < 5; ++index) {
        find(QStringLiteral("metricTile%1").arg(index))->click();
    }
    find(QStringLiteral("allReportsButton"))->click();
    find(QStringLiteral("reportTitle8"))->click();
    find(QStringLiteral("reportPDF8"))->click();
    find(QStringLiteral("showRunsButton"))->click();
    find(QStringLiteral("editScheduleButton"))->click();
    EXPECT_EQ(m_operations.text(),
              pageTestCalls(QStringList{
                  QStringLiteral("showPapers recentFetch"), QStringLiteral("showPapers all"),
                  QStringLiteral("showPapers pending"), QStringLiteral("showPapers delivered"),
                  QStringLiteral("showReports completed none"), QStringLiteral("showReports all none"),
                  QStringLiteral("showReports all 8"), QStringLiteral("openReportPDF /reports/8.pdf"),
                  QStringLiteral("showRunHistory"), QStringLiteral("editSchedule")}));
    EXPECT_EQ(m_page->findChild<QAbstractButton*>(QStringLiteral("reportPDF7")), nullptr);
    EXPECT_EQ(find(QStringLiteral("metricTile1"))->toolTip(),
              QStringLiteral("当前工作流全部入库文献，不受列表显示条数影响。"));
}

TEST_F(DashboardPageTest, FirstStepsCardStandsInUntilThereIsAPaper) {
    auto fresh = pageTestSnapshot();
    fresh.metrics.totalPapers = 0;
    fresh.selectedWorkflow.reset();
    show(fresh);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("firstStepsCard"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("trendAndReports"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("scheduleRows"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("editScheduleButton"))->isEnabled());
    find(QStringLiteral("setUpSubscriptionsButton"))->click();
    EXPECT_EQ(m_operations.text(), "showSubscriptions");

    show(pageTestSnapshot());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("firstStepsCard"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("trendAndReports"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("noReports"))->isVisible());
}

TEST_F(DashboardPageTest, ElapsedLineTicksEverySecondOnlyWhileShown) {
    auto fetching = pageTestSnapshot();
    fetching.isFetching = true;
    fetching.recentRuns = {pageTestRunningFetch(pageTestNow() - 59s)};
    show(fetching);
    auto* elapsed = find<WorkspaceLabel>(QStringLiteral("runElapsed"));
    EXPECT_EQ(elapsed->text(), QStringLiteral("已运行 0 分钟 · 当前工作流"));
    EXPECT_TRUE(m_page->isTicking());
    m_timers.advance(1s);
    EXPECT_EQ(elapsed->text(), QStringLiteral("已运行 1 分钟 · 当前工作流"));
    m_timers.advance(60s);
    EXPECT_EQ(elapsed->text(), QStringLiteral("已运行 2 分钟 · 当前工作流"));

    m_page->hide();
    EXPECT_FALSE(m_page->isTicking());
    EXPECT_EQ(m_timers.pendingCount(), 0U);
    m_page->show();
    EXPECT_TRUE(m_page->isTicking());

    // The run ends: the panel returns to its idle form and the clock stops.
    show(pageTestSnapshot());
    EXPECT_FALSE(m_page->isTicking());
    EXPECT_EQ(m_timers.pendingCount(), 0U);
    EXPECT_FALSE(elapsed->isVisible());
    EXPECT_EQ(find<WorkspaceLabel>(QStringLiteral("runTitle"))->text(),
              QStringLiteral("3 篇文献，等待下一份报告"));
}

TEST_F(DashboardPageTest, ARefreshThatLeavesTheFailuresAloneKeepsTheirButtons) {
    show(pageTestFailures(false));
    auto* retry = find(QStringLiteral("failureRetry11"));
    auto refreshed = pageTestFailures(false);
    refreshed.queuedCount = 9;
    show(refreshed);
    EXPECT_EQ(m_page->findChild<QAbstractButton*>(QStringLiteral("failureRetry11")), retry);

    show(pageTestFailures(true));
    auto* waiting = find(QStringLiteral("failureRetry11"));
    EXPECT_FALSE(waiting->isEnabled());
}
