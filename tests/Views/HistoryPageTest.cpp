/*
 * Drives HistoryPage from two sides that these tests mostly keep apart. View data made from a
 * HistoryTestState goes in through apply, while clicks leave through HistoryPage::Actions and
 * change the model's pipeline store. A click therefore does not redraw the page here, and a test
 * has to edit its own state and apply it again. Showing the page starts a load, and tests that go
 * on to click call settle first so that this load has ended. The last test uses the complete
 * window, where store and page are joined.
 */
#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryPresenter.h"

#include "Domain/ReportHeading.h"
#include "Platform/EnumText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "State/ReportHistory.h"
#include "StateSupport/AwaitTask.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include "HistoryTestState.h"

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The first number is how many reports are listed, the second the total the footer reports. The
// state is returned unpresented, so a test can alter its pipeline fields and draw it again.
HistoryTestState historyPageState(std::int64_t loaded, std::int64_t total) {
    HistoryTestState drawn;
    drawn.listReports(loaded, total);
    return drawn;
}

ReportHeading historyPageHeading(std::int64_t id, const std::string& workflowID) {
    ReportHeading report;
    report.id = id;
    report.workflowID = workflowID;
    report.title = "日报 " + std::to_string(id);
    return report;
}

// The page over a real state with one stored workflow, selected; the
// page's presses change that state. The views it draws are the test's own.
class HistoryPageTest : public RoutedWindowTest {
protected:
    HistoryPageTest() {
        // Order matters: the page's actions are built from the model's report history, so the
        // model has to exist first. As a member of the derived class the page is also destroyed
        // before the base fixture's members.
        m_model = makeModel();
        m_workflowID = storeWorkflows({"课题 1"}).front().id;
        m_page = std::make_unique<HistoryPage>(HistoryPage::Actions{m_model->reportHistory(), *m_desktop});
        m_page->resize(1100, 760);
    }

    // A load raises its mark before its first wait, so a call that started
    // one is seen at once.
    bool loading() const { return pipeline().historyLoadingWorkflowID.has_value(); }

    const PipelineStoreState& pipeline() const { return m_model->pipelineStore().state(); }

    // Finds a child of the page by object name. The default type suits rows and tabs, which are
    // clicked as plain buttons; other widgets name their type.
    template <class Widget = QAbstractButton>
    Widget* child(const QString& name) const {
        return namedChild<Widget>(m_page.get(), name);
    }

    std::string m_workflowID;
    std::unique_ptr<HistoryPage> m_page;
};

} // namespace

TEST_F(HistoryPageTest, ShowingLoadsOnceAndAWorkflowChangeLoadsAgain) {
    m_page->apply(historyPageState(0, 0).present());
    // The page has not been shown yet, so setting the key must not start a load; the first show
    // does.
    m_page->setWorkflowKey(std::string("wf-1"));
    EXPECT_FALSE(loading());
    m_page->show();
    EXPECT_TRUE(loading());
    // Lets the load finish, so that a mark seen later can only come from a new one.
    settle();
    EXPECT_FALSE(loading());
    // Two marks describe a load, the workflow being loaded and a plain flag, and both must be down
    // once it has ended.
    EXPECT_FALSE(pipeline().isLoadingHistory);
    // State updates of the same workflow do not load again.
    m_page->setWorkflowKey(std::string("wf-1"));
    m_page->apply(historyPageState(2, 2).present());
    EXPECT_FALSE(loading());
    // The page is visible now, so a different key loads at once without another show.
    m_page->setWorkflowKey(std::string("wf-2"));
    EXPECT_TRUE(loading());
    settle();
    // Hidden, a change waits for the next showing, which loads once.
    m_page->hide();
    m_page->setWorkflowKey(std::string("wf-3"));
    EXPECT_FALSE(loading());
    m_page->show();
    EXPECT_TRUE(loading());
    settle();
    EXPECT_FALSE(loading());
}

TEST_F(HistoryPageTest, PagingShowsRowsAndTheLoadButtonUntilAllAreLoaded) {
    m_page->show();
    // With 100 of 250 reports loaded there are more to fetch, which is what makes the button
    // appear.
    auto drawn = historyPageState(100, 250);
    m_page->apply(drawn.present());
    // The pointer is used again after two further applies, so the page has to update this button
    // in place and not build a new one.
    auto* more = child<WorkspaceButton>(QStringLiteral("loadMoreReports"));
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("reportListFooter"))->text(),
              QStringLiteral("已加载 100 / 250 份"));
    EXPECT_EQ(child(QStringLiteral("reportRow:100"))->objectName(), QStringLiteral("reportRow:100"));
    // The load on showing ends first: a second load of the workflow would wait.
    settle();
    more->click();
    // The press raises the limit in the store. The drawn state knows nothing of it and still lists
    // 100 reports.
    EXPECT_EQ(pipeline().historyLimit, 200);
    settle();

    // Set by hand, because the load started by the click is not reflected in the drawn state.
    drawn.pipeline.isLoadingHistory = true;
    m_page->apply(drawn.present());
    EXPECT_FALSE(more->isEnabled());
    EXPECT_EQ(more->text(), QStringLiteral("加载中…"));

    m_page->apply(historyPageState(250, 250).present());
    // At 250 of 250 nothing is left to fetch, so the button goes and the last row exists.
    EXPECT_FALSE(more->isVisible());
    EXPECT_NE(m_page->findChild<QAbstractButton*>(QStringLiteral("reportRow:250")), nullptr);
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("filteredCount"))->text(), QStringLiteral("250 份"));
}

TEST_F(HistoryPageTest, RowsFilterAndTabsSendTheUsersChoice) {
    m_page->show();
    auto drawn = historyPageState(3, 3);
    m_page->apply(drawn.present());
    settle();
    // The row comes from the drawn state; what the click passes on is its ID, 2.
    child(QStringLiteral("reportRow:2"))->click();
    EXPECT_EQ(pipeline().selectedReportID, 2);
    auto* filter = child<QComboBox>(QStringLiteral("reportFilter"));
    ASSERT_EQ(filter->count(), 3);
    EXPECT_EQ(filter->currentText(), QStringLiteral("全部"));
    // Emits the signal Qt sends when a user picks an entry. Setting the index from code does not
    // emit it, which is why the page can tell a user's choice from its own redraw.
    filter->activated(1);
    EXPECT_EQ(pipeline().reportFilter, ReportDeliveryFilter::completed);
    child(QStringLiteral("tab:运行记录"))->click();
    EXPECT_EQ(pipeline().historyTab, ReportHistoryTab::runs);
    settle();

    // Applying a state never echoes back.
    drawn.pipeline.reportFilter = ReportDeliveryFilter::incomplete;
    drawn.pipeline.historyTab = ReportHistoryTab::reports;
    m_page->apply(drawn.present());
    EXPECT_EQ(filter->currentText(), QStringLiteral("待完成"));
    // The clicks left completed and runs in the store, while the applied state says incomplete and
    // reports. An echo would overwrite one of them, so the mismatch is deliberate.
    EXPECT_EQ(pipeline().reportFilter, ReportDeliveryFilter::completed);
    EXPECT_EQ(pipeline().historyTab, ReportHistoryTab::runs);
    // Drawing the runs tab without any run brings up its empty note.
    drawn.pipeline.historyTab = ReportHistoryTab::runs;
    m_page->apply(drawn.present());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("runsEmpty"))->isVisible());
}

TEST_F(HistoryPageTest, WithoutAReportTheReaderIsEmptyAndNoWebViewIsMade) {
    m_page->show();
    m_page->apply(historyPageState(0, 0).present());
    EXPECT_TRUE(child<WorkspaceEmptyState>(QStringLiteral("reportListEmpty"))->isVisible());
    EXPECT_TRUE(child<WorkspaceEmptyState>(QStringLiteral("readerEmpty"))->isVisible());
    // The disclosure exists without a report but is hidden, so it is looked up directly and asked
    // for its visibility.
    EXPECT_EQ(m_page->findChild<WorkspaceDisclosure*>(QStringLiteral("deliveryDisclosure"))->isVisible(),
              false);
    // No reader is created until there is a report to show, which spares an empty history the cost
    // of a web view.
    EXPECT_EQ(m_page->reader(), nullptr);
}

TEST_F(HistoryPageTest, ARedrawKeepsTheUnchangedRowsInTheirPlaces) {
    // Turns an ID into a date that many days after the epoch, so a higher ID is a newer report:
    // day(2) is 172'800'000 ms.
    const auto day = [](std::int64_t id) { return dateFromMilliseconds(id * 86'400'000LL); };
    m_page->show();
    HistoryTestState drawn;
    drawn.listReport(2, "日报 2", day(2));
    drawn.listReport(1, "日报 1", day(1));
    drawn.pipeline.selectedReportID = 2;
    m_page->apply(drawn.present());
    settle();
    // A QPointer turns null when its widget is destroyed, which lets the test tell a kept row from
    // one drawn anew under the same name.
    const QPointer<QWidget> second = child(QStringLiteral("reportRow:2"));
    const QPointer<QWidget> first = child(QStringLiteral("reportRow:1"));
    EXPECT_NE(m_page->findChild<QWidget*>(QStringLiteral("deliveriesEmpty")), nullptr);

    // A newer report comes on top and report 2 is delivered: its row is
    // drawn anew, report 1's stays, and the order follows the list.
    HistoryTestState later;
    later.listReport(3, "日报 3", day(3));
    later.listReport(2, "日报 2", day(2), ReportDeliveryState::delivered);
    later.listReport(1, "日报 1", day(1));
    later.pipeline.selectedReportID = 2;
    m_page->apply(later.present());
    // Widgets released with deleteLater survive until their deferred delete event is handled.
    // Without this the replaced row could still be alive and the check below would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    ASSERT_FALSE(first.isNull());
    // The same address, not just the same name, proves that report 1's widget was kept.
    EXPECT_EQ(child(QStringLiteral("reportRow:1")), first.data());
    QStringList order;
    auto* rows = child<QWidget>(QStringLiteral("reportRows"))->layout();
    for (int index = 0; index < rows->count(); ++index) {
        // The rows sit in a layout nested inside this one. Items without a layout of their own,
        // such as spacers, are passed over.
        if (auto* layout = rows->itemAt(index)->layout()) {
            for (int row = 0; row < layout->count(); ++row) {
                order << layout->itemAt(row)->widget()->objectName();
            }
        }
    }
    EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("reportRow:3,reportRow:2,reportRow:1"));
    // The note gives way to the report's delivery.
    EXPECT_EQ(m_page->findChild<QWidget*>(QStringLiteral("deliveriesEmpty")), nullptr);
    // The delivery exists because listReport was given the delivered state for report 2, which is
    // still the chosen one.
    EXPECT_NE(m_page->findChild<QWidget*>(QStringLiteral("deliveryRow:20")), nullptr);
}

TEST_F(HistoryPageTest, RunPanelsKeepWhatTheUserOpenedAcrossUpdates) {
    m_page->show();
    auto drawn = historyPageState(0, 0);
    drawn.pipeline.historyTab = ReportHistoryTab::runs;
    RunRecord run;
    // The run keeps ID 4 across both applies; the panel's object name is built from it, and that
    // is how the test finds the panel again.
    run.id = 4;
    run.kind = RunKind::digest;
    run.status = RunStatus::running;
    drawn.pipeline.recentRuns = {run};
    m_page->apply(drawn.present());
    auto* panel = child<QWidget>(QStringLiteral("runPanel:4"));
    auto* disclosure = panel->findChild<WorkspaceDisclosure*>(QStringLiteral("runDisclosure"));
    ASSERT_NE(disclosure, nullptr);
    disclosure->header()->click();
    EXPECT_TRUE(disclosure->isExpanded());

    // Changing the status gives the page a reason to redraw the panel, so the test does not pass
    // merely because nothing changed.
    drawn.pipeline.recentRuns[0].status = RunStatus::succeeded;
    m_page->apply(drawn.present());
    drainEvents();
    // Looked up again by name, since the earlier panel and disclosure may have been destroyed by
    // the redraw and their pointers must not be used.
    auto* redrawn = child<QWidget>(QStringLiteral("runPanel:4"))
                        ->findChild<WorkspaceDisclosure*>(QStringLiteral("runDisclosure"));
    ASSERT_NE(redrawn, nullptr);
    // The expanded state came from a click and is not part of the applied view, so the page itself
    // has to carry it over.
    EXPECT_TRUE(redrawn->isExpanded());
    EXPECT_EQ(child<WorkspaceLabel>(QStringLiteral("runsCount"))->text(), QStringLiteral("1 次"));
}

TEST_F(HistoryPageTest, TheHistorySectionShowsThePageAndLoadsTheHistory) {
    // Put in the store without being written to the database, so the list can turn empty once the
    // real load replaces it.
    m_model->pipelineStore().update(
        [this](PipelineStoreState& state) { state.recentReports = {historyPageHeading(3, m_workflowID)}; });
    openWindow();
    route(SidebarSection::history);
    auto* page = m_view->findChild<HistoryPage*>();
    ASSERT_NE(page, nullptr);
    // The page's load replaced the list with the workflow's stored history,
    // which is empty.
    EXPECT_TRUE(pumpUntil([this] { return pipeline().recentReports.empty(); }));
    // Waits for the load to end before the reader is checked, so the result is not taken halfway.
    EXPECT_TRUE(pumpUntil([this] { return !pipeline().isLoadingHistory; }));
    EXPECT_EQ(page->reader(), nullptr);
}

} // namespace vellicor::test
