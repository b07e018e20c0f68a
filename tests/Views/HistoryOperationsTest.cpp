/*
 * Runs AppModelHistoryOperations against a model whose stores the fixture fills with one workflow
 * and three reports. The tests call an operation and then read its effect from the pipeline store,
 * from a HistoryPageSnapshot or from the URLs the fixture's desktop recorded. Filter and choice
 * change at once, but reading a whole report ends later, so the test that stores real reports has
 * to wait for it. The last test opens the window and reaches the page through the history route.
 */
#include "Domain/BuiltReport.h"
#include "Domain/ReportHeading.h"
#include "Domain/WorkflowRecord.h"
#include "Pipeline/CoreServices.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/ReportRepository.h"
#include "Storage/WorkflowRepository.h"
#include "Views/History/AppModelHistoryOperations.h"
#include "Views/History/HistoryPage.h"
#include "Views/History/HistoryPageSnapshot.h"
#include "ViewsSupport/RoutedWindowFixture.h"

#include <array>
#include <memory>
#include <string>

#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The title follows from the ID, so 3 gives "日报 3". A heading made here exists in the store alone;
// no report is written to the database for it.
ReportHeading historyOperationsReport(std::int64_t id) {
    ReportHeading report;
    report.id = id;
    report.workflowID = "wf-1";
    report.title = "日报 " + std::to_string(id);
    return report;
}

// The reportID should equal the key the record is filed under in reportDeliveriesByReportID, as it
// does at the calls below.
DeliveryRecord historyOperationsDelivery(std::int64_t id, std::int64_t reportID, DeliveryStatus status) {
    DeliveryRecord delivery;
    delivery.id = id;
    delivery.reportId = reportID;
    delivery.outputKind = OutputKind::pdf;
    delivery.status = status;
    return delivery;
}

// The stores are filled by direct updates before the operations object is built, so no operation
// has run when a test body starts.
class HistoryOperationsTest : public RoutedWindowTest {
protected:
    HistoryOperationsTest() {
        m_model = makeModel();
        m_model->workflowStore().update([](WorkflowStoreState& state) {
            WorkflowRecord workflow;
            workflow.id = "wf-1";
            workflow.name = "课题 1";
            state.workflows = {workflow};
            state.selectedWorkflowID = "wf-1";
        });
        // Report 3 delivered, 2 failed, 1 never delivered; newest first.
        m_model->pipelineStore().update([](PipelineStoreState& state) {
            state.recentReports = {historyOperationsReport(3), historyOperationsReport(2),
                                   historyOperationsReport(1)};
            state.reportDeliveriesByReportID[3] = {
                historyOperationsDelivery(30, 3, DeliveryStatus::succeeded)};
            // Report 1 gets no entry in the map at all, which the filters must treat as not
            // delivered.
            state.reportDeliveriesByReportID[2] = {historyOperationsDelivery(20, 2, DeliveryStatus::failed)};
        });
        m_operations = std::make_unique<AppModelHistoryOperations>(*m_model, m_desktop);
    }
    // Releases the operations while the base fixture's model and desktop, from which they were
    // built, still exist.
    ~HistoryOperationsTest() override { m_operations.reset(); }

    std::unique_ptr<AppModelHistoryOperations> m_operations;
};

} // namespace

TEST_F(HistoryOperationsTest, AFilterChangeKeepsTheChoiceOnlyWhileTheFilterShowsIt) {
    struct Step {
        ReportDeliveryFilter filter;
        std::optional<std::int64_t> before;
        std::optional<std::int64_t> after;
    };
    // Step one: report 2 failed, so the completed filter hides it and the choice moves to 3, the
    // first report shown. Steps two and three keep the choice because the new filter still lists
    // it. In step four nothing was chosen, and the filter picks 3 by itself.
    const std::array<Step, 4> steps{{{ReportDeliveryFilter::completed, 2, 3},
                                     {ReportDeliveryFilter::all, 3, 3},
                                     {ReportDeliveryFilter::incomplete, 1, 1},
                                     {ReportDeliveryFilter::completed, std::nullopt, 3}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.filter));
        // Writing the store directly resets filter and choice without running the code under test,
        // so a step does not depend on the one before it.
        m_model->pipelineStore().update([&step](PipelineStoreState& state) {
            state.reportFilter = ReportDeliveryFilter::all;
            state.selectedReportID = step.before;
        });
        m_operations->selectFilter(step.filter);
        EXPECT_EQ(m_model->pipelineStore().state().reportFilter, step.filter);
        EXPECT_EQ(m_model->pipelineStore().state().selectedReportID, step.after);
    }
    // Nothing delivered: the choice is cleared.
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        // With the deliveries gone no report counts as completed, so there is no first report for
        // the choice to move to.
        state.reportDeliveriesByReportID.clear();
        state.reportFilter = ReportDeliveryFilter::all;
        state.selectedReportID = 2;
    });
    m_operations->selectFilter(ReportDeliveryFilter::completed);
    EXPECT_EQ(m_model->pipelineStore().state().selectedReportID, std::nullopt);
}

TEST_F(HistoryOperationsTest, OnlyWebAddressesAndStoredPDFsReachTheDesktop) {
    // Of these six addresses the first two pass. Mail, file, script and the application's own
    // report scheme are dropped without a call to the desktop.
    for (const auto* address : {"https://example.org/a", "HTTP://example.org/b", "mailto:a@example.org",
                                "file:///etc/passwd", "javascript:alert(1)", "vellicor-report://report/1"}) {
        m_operations->openWebLink(QUrl(QString::fromLatin1(address)));
    }
    // A path made of blanks opens nothing, so it adds no entry to the list counted below.
    m_operations->openReportPDF(QStringLiteral("  "));
    m_operations->openReportPDF(QStringLiteral("/docs/report.pdf"));
    // Two web links and one PDF make three. The test stops here on a mismatch, since the entries
    // are indexed next.
    ASSERT_EQ(m_desktop->openedURLs.size(), 3U);
    EXPECT_EQ(m_desktop->openedURLs[0], QUrl(QStringLiteral("https://example.org/a")));
    // QUrl lowercases the scheme while parsing, so "HTTP" arrives as "http" and the comparison has
    // to use that form.
    EXPECT_EQ(m_desktop->openedURLs[1].scheme(), QStringLiteral("http"));
    // A file URL is accepted on this route, built from a plain path, although openWebLink refused
    // one above.
    EXPECT_EQ(m_desktop->openedURLs[2], QUrl::fromLocalFile(QStringLiteral("/docs/report.pdf")));
}

TEST_F(HistoryOperationsTest, TheSnapshotListsTheFilteredReportsAndReadsExactlyTheChosenOne) {
    m_model->pipelineStore().update([](PipelineStoreState& state) {
        state.reportFilter = ReportDeliveryFilter::incomplete;
        state.selectedReportID = 3;
        // The total comes from the dashboard metrics and not from the list, so it can be 250 while
        // three reports are loaded.
        state.dashboardMetrics.totalReports = 250;
    });
    auto snapshot = HistoryPageSnapshot::of(*m_model);
    // The incomplete filter leaves report 2, which failed, and report 1, which has no delivery, in
    // their stored order.
    ASSERT_EQ(snapshot.filteredReports.size(), 2U);
    EXPECT_EQ(snapshot.filteredReports[0].id, 2);
    EXPECT_EQ(snapshot.filteredReports[0].deliveryState, ReportDeliveryState::deliveryFailed);
    EXPECT_EQ(snapshot.loadedReportCount, 3);
    EXPECT_EQ(snapshot.totalReports, 250);
    // The chosen report stays in the reader though the filter hides it.
    ASSERT_TRUE(snapshot.selectedReport);
    EXPECT_EQ(snapshot.selectedReport->id, 3);
    EXPECT_EQ(snapshot.selectedReportDeliveryState, ReportDeliveryState::delivered);
    EXPECT_EQ(snapshot.selectedReportDeliveries.size(), 1U);

    // Clearing the choice empties the reader even though the list still has reports; the snapshot
    // does not fall back to the first one.
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.selectedReportID.reset(); });
    snapshot = HistoryPageSnapshot::of(*m_model);
    EXPECT_FALSE(snapshot.selectedReport);
}

TEST_F(HistoryOperationsTest, AChoiceOrAFilterThatMovesItReadsTheChosenReportWhole) {
    // The fixture's headings have no stored reports behind them, so this test writes two into the
    // database to give the read something to find.
    auto& database = *m_model->services().database.shared();
    const auto workflow = database.workflows().createWorkflow("课题 2");
    // Returns the report as createReport gives it back, ID included. The tests below compare whole
    // reports against that value.
    const auto store = [&](const std::string& title) {
        BuiltReport built;
        built.reportDate = "2026-12-01";
        built.title = title;
        built.markdown = "# " + title;
        built.html = "<html><body>" + title + "</body></html>";
        return database.reports().createReport(built, workflow.id);
    };
    const auto older = store("旧日报");
    const auto newer = store("新日报");
    m_model->workflowStore().update([&](WorkflowStoreState& state) {
        state.workflows = {workflow};
        state.selectedWorkflowID = workflow.id;
    });
    m_model->pipelineStore().update([&](PipelineStoreState& state) {
        state.recentReports = {ReportHeading::of(newer), ReportHeading::of(older)};
        state.reportDeliveriesByReportID.clear();
        // A delivery for the newer report alone means the completed filter will later hide the
        // older one and force the choice to move.
        state.reportDeliveriesByReportID[newer.id] = {
            historyOperationsDelivery(40, newer.id, DeliveryStatus::succeeded)};
        state.selectedReportID = newer.id;
        // Starting with the newer report opened keeps the first wait honest: it cannot succeed
        // until the older one has replaced it.
        state.openedReport = newer;
    });
    // The read finishes outside the call that starts it, so this runs the event loop until the
    // report with that ID is open, or gives up after ten seconds and returns false.
    const auto opened = [this](std::int64_t id) {
        return QTest::qWaitFor(
            [this, id] {
                const auto& report = m_model->pipelineStore().state().openedReport;
                return report && report->id == id;
            },
            10'000);
    };

    m_operations->selectReport(older.id);
    // Its heading shows at once; its page comes with the read.
    auto snapshot = HistoryPageSnapshot::of(*m_model);
    ASSERT_TRUE(snapshot.selectedReport);
    EXPECT_EQ(snapshot.selectedReport->title, "旧日报");
    // The newer report was the one open before, and its page must not appear under the older
    // heading.
    EXPECT_TRUE(snapshot.selectedReport->html.empty());
    ASSERT_TRUE(opened(older.id));
    // Equality covers the report as stored, not just its ID, so a read that lost the markdown or
    // HTML would fail here.
    EXPECT_EQ(m_model->pipelineStore().state().openedReport, older);
    EXPECT_EQ(HistoryPageSnapshot::of(*m_model).selectedReport, older);

    // The filter hides the older report: the choice moves and is read.
    m_operations->selectFilter(ReportDeliveryFilter::completed);
    // The choice has moved by the time selectFilter returns; the whole report is waited for
    // separately on the next line.
    EXPECT_EQ(m_model->pipelineStore().state().selectedReportID, newer.id);
    ASSERT_TRUE(opened(newer.id));
    EXPECT_EQ(HistoryPageSnapshot::of(*m_model).selectedReport, newer);
}

// The fixture put three headings in the store, so a list that turns empty shows that a load ran
// and is not merely the starting state.
TEST_F(HistoryOperationsTest, TheHistorySectionShowsThePageAndLoadsTheHistory) {
    openWindow();
    route(SidebarSection::history);
    auto* page = m_view->findChild<HistoryPage*>();
    ASSERT_NE(page, nullptr);
    // The page's load replaced the list with the workflow's stored history,
    // which is empty.
    EXPECT_TRUE(pumpUntil([this] { return m_model->pipelineStore().state().recentReports.empty(); }));
    // An emptied list does not prove that the load is over, so the flag gets its own wait.
    EXPECT_TRUE(pumpUntil([this] { return !m_model->pipelineStore().state().isLoadingHistory; }));
    // No report was chosen, so the page has had no cause to create a reader.
    EXPECT_EQ(page->reader(), nullptr);
}

} // namespace vellicor::test
