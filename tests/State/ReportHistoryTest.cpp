/*
 * Checks the report history: how many headings are listed, which report is selected, and that this
 * one is read whole into openedReport. The tests add reports to a database or place headings
 * straight in the store, call ReportHistory or the general reload, and compare the PipelineStore
 * state. What becomes of the selection depends on the call: a choice passed to showReports
 * survives a filter that hides it, while a plain load or a filter change moves or clears it.
 * WorkerGate holds reads back where the order of overlapping requests matters.
 */
#include "BrowseStateTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/ReportHeading.h"
#include "State/ReportHistory.h"
#include "Storage/AppDatabase.h"
#include "Storage/ReportRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;

class ReportHistoryTest : public test::BrowseStateTest {
protected:
    PipelineStore& store() { return m_model->pipelineStore(); }
    // Keeps the order of the list, which the tests compare as newest first.
    std::vector<std::int64_t> listedReportIDs() {
        std::vector<std::int64_t> ids;
        for (const auto& report : store().state().recentReports) {
            ids.push_back(report.id);
        }
        return ids;
    }
    // Three reports, oldest first.
    std::vector<std::int64_t> addThreeReports() {
        const auto paper = addPaper("Alpha study");
        // A braced list is evaluated from left to right, so the ids come in the order of
        // insertion: index 0 is the oldest report and index 2 the newest.
        return {addReport({paper}), addReport({paper}), addReport({paper})};
    }
};

TEST_F(ReportHistoryTest, TwoQuickRequestsForMoreGrowTheLimitOnce) {
    addThreeReports();
    // The first load is still reading when the second request comes; a read
    // left free could finish before it and make the second a later request.
    WorkerGate reading(*m_model);
    auto first = m_model->reportHistory().loadReportHistory(true);
    // The first call is still marked as loading, so this one must be dropped: the limit goes from
    // 100 to 200, not to 300.
    auto second = m_model->reportHistory().loadReportHistory(true);
    reading.open();
    awaitTask(std::move(second));
    awaitTask(std::move(first));

    EXPECT_EQ(store().state().historyLimit, 200);
    // The limit says how many reports may be listed, so it grows even though just three exist.
    EXPECT_EQ(listedReportIDs().size(), 3u);
    EXPECT_FALSE(store().state().isLoadingHistory);
    EXPECT_EQ(store().state().historyLoadingWorkflowID, std::nullopt);

    // With the mark released a further request counts again and raises the limit by another 100.
    awaitTask(m_model->reportHistory().loadReportHistory(true));
    EXPECT_EQ(store().state().historyLimit, 300);
}

TEST_F(ReportHistoryTest, ASelectedReportOlderThanThePageStaysListedLastAndSelected) {
    const auto reports = addThreeReports();
    store().update([&](PipelineStoreState& state) {
        // With room for two, the page holds the two newest and leaves out the selected oldest one.
        state.historyLimit = 2;
        state.selectedReportID = reports[0];
    });

    awaitTask(m_model->reportHistory().loadReportHistory(false));
    // The selected report comes on top of the limit, so three are listed although it is 2. It goes
    // last, which here also keeps the list newest first.
    EXPECT_EQ(listedReportIDs(), (std::vector{reports[2], reports[1], reports[0]}));
    EXPECT_EQ(store().state().selectedReportID, reports[0]);
    // The added report gets its own entry in the map too, even though it has no deliveries.
    EXPECT_TRUE(store().state().reportDeliveriesByReportID.contains(reports[0]));
}

TEST_F(ReportHistoryTest, AReloadListsTheTenNewestReportsWhateverPagesWereLoaded) {
    const auto paper = addPaper("Alpha study");
    std::vector<std::int64_t> reports; // oldest first
    // Twelve is more than the ten a reload lists and well below a history page, so the two kinds
    // of load give different lists.
    for (int i = 0; i < 12; ++i) {
        reports.push_back(addReport({paper}));
    }
    awaitTask(m_model->reportHistory().loadReportHistory(false));
    ASSERT_EQ(listedReportIDs().size(), 12u);

    struct Case {
        const char* name;
        std::int64_t chosen;
        std::int64_t selectedAfter;
    };
    const std::array cases{
        Case{"a choice among the ten newest stays", reports[5], reports[5]},
        Case{"an older choice gives way to the newest", reports[0], reports[11]},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The reload in the previous row cut the list to ten, so the full history is loaded again
        // before the next choice is made.
        awaitTask(m_model->reportHistory().loadReportHistory(false));
        store().update([&](PipelineStoreState& state) { state.selectedReportID = row.chosen; });

        awaitTask(m_model->reload().reloadState());

        // Reading backwards gives reports[11] down to reports[2], newest first. That includes
        // reports[5] but not reports[0], which is why the two choices end differently.
        const std::vector<std::int64_t> newestTen(reports.rbegin(), reports.rbegin() + 10);
        EXPECT_EQ(listedReportIDs(), newestTen);
        // The deliveries are cut along with the list, so no entries stay behind for reports that
        // are no longer shown.
        EXPECT_EQ(store().state().reportDeliveriesByReportID.size(), 10u);
        EXPECT_EQ(store().state().historyLimit, ReportHistory::pageSize);
        EXPECT_EQ(store().state().selectedReportID, row.selectedAfter);
    }
}

TEST_F(ReportHistoryTest, TheSelectionFollowsTheFilterUnlessTheDashboardChoseTheReport) {
    const auto reports = addThreeReports();
    struct Case {
        const char* name;
        ReportDeliveryFilter filter;
        std::optional<std::int64_t> chosen;
        std::optional<std::int64_t> selected;
    };
    // Reports without deliveries are incomplete.
    const std::array cases{
        Case{"filter shows it", ReportDeliveryFilter::incomplete, reports[1], reports[1]},
        Case{"filter hides it", ReportDeliveryFilter::completed, reports[1], reports[1]},
        Case{"nothing chosen", ReportDeliveryFilter::all, std::nullopt, reports[2]},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts on the dashboard with the run list open, so both the change of section
        // and the change of tab can be seen.
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
        store().update([](PipelineStoreState& state) { state.historyTab = ReportHistoryTab::runs; });

        // In the second row the filter lists none of these undelivered reports, yet the given
        // choice stands. The third row gives no choice; although the row before left reports[1]
        // selected, the newest report is taken.
        awaitTask(m_model->reportHistory().showReports(row.filter, row.chosen));

        EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);
        EXPECT_EQ(store().state().historyTab, ReportHistoryTab::reports);
        EXPECT_EQ(store().state().reportFilter, row.filter);
        EXPECT_EQ(store().state().selectedReportID, row.selected);
    }

    // A plain load under a filter that shows nothing selects nothing.
    store().update([](PipelineStoreState& state) { state.reportFilter = ReportDeliveryFilter::completed; });
    // The last row left reports[2] selected. A plain load does not protect it from the filter as
    // showReports did, so the selection is cleared.
    awaitTask(m_model->reportHistory().loadReportHistory(false));
    EXPECT_EQ(store().state().selectedReportID, std::nullopt);
}

TEST_F(ReportHistoryTest, AFilterChangeKeepsTheChoiceOnlyWhileTheFilterShowsIt) {
    // These headings exist in the store alone. Loading from the database would lose them, so the
    // results below show that a filter change works on the list already loaded.
    const auto heading = [this](std::int64_t id) {
        ReportHeading report;
        report.id = id;
        report.workflowID = workflowID();
        report.title = "日报 " + std::to_string(id);
        return report;
    };
    const auto delivery = [](std::int64_t id, std::int64_t reportID, DeliveryStatus status) {
        DeliveryRecord record;
        record.id = id;
        record.reportId = reportID;
        record.outputKind = OutputKind::pdf;
        record.status = status;
        return record;
    };
    // Report 3 delivered, 2 failed, 1 never delivered; newest first.
    store().update([&](PipelineStoreState& state) {
        state.recentReports = {heading(3), heading(2), heading(1)};
        state.reportDeliveriesByReportID[3] = {delivery(30, 3, DeliveryStatus::succeeded)};
        state.reportDeliveriesByReportID[2] = {delivery(20, 2, DeliveryStatus::failed)};
    });
    struct Step {
        ReportDeliveryFilter filter;
        std::optional<std::int64_t> before;
        std::optional<std::int64_t> after;
    };
    // "Completed" shows only report 3, so a choice of 2 moves there, and so does an empty choice.
    // "Incomplete" shows 2 and 1, so a choice of 1 stays although it is not the first one shown.
    const std::array steps{Step{ReportDeliveryFilter::completed, 2, 3}, Step{ReportDeliveryFilter::all, 3, 3},
                           Step{ReportDeliveryFilter::incomplete, 1, 1},
                           Step{ReportDeliveryFilter::completed, std::nullopt, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.filter));
        store().update([&step](PipelineStoreState& state) {
            // Puts the same filter back before each step, so no step depends on the result of the
            // one before.
            state.reportFilter = ReportDeliveryFilter::all;
            state.selectedReportID = step.before;
        });
        awaitTask(m_model->reportHistory().selectFilter(step.filter));
        EXPECT_EQ(store().state().reportFilter, step.filter);
        EXPECT_EQ(store().state().selectedReportID, step.after);
    }
    // Nothing delivered: the choice is cleared.
    store().update([](PipelineStoreState& state) {
        // Without deliveries all three reports count as undelivered, so "completed" shows nothing
        // that the choice could move to.
        state.reportDeliveriesByReportID.clear();
        state.reportFilter = ReportDeliveryFilter::all;
        state.selectedReportID = 2;
    });
    awaitTask(m_model->reportHistory().selectFilter(ReportDeliveryFilter::completed));
    EXPECT_EQ(store().state().selectedReportID, std::nullopt);
}

TEST_F(ReportHistoryTest, AChoiceOrAFilterThatMovesItReadsTheChosenReportWhole) {
    const auto reports = addThreeReports();
    // Reads the report straight from the database for comparison. The result is dereferenced
    // unchecked, so the id must belong to a report of this workflow.
    const auto whole = [&](std::int64_t id) { return *database().reports().report(id, workflowID()); };
    awaitTask(m_model->reportHistory().loadReportHistory(false));
    // Nothing was chosen, yet the load selects the newest report and reads it whole.
    ASSERT_EQ(store().state().openedReport, whole(reports[2]));

    awaitTask(m_model->reportHistory().selectReport(reports[0]));
    EXPECT_EQ(store().state().selectedReportID, reports[0]);
    EXPECT_EQ(store().state().openedReport, whole(reports[0]));

    // Only the newest is delivered: the filter hides the chosen report, the
    // choice moves to the newest and that is read.
    store().updateInPlace([&](PipelineStoreState& state) {
        DeliveryRecord delivered;
        delivered.id = 40;
        delivered.reportId = reports[2];
        delivered.outputKind = OutputKind::pdf;
        delivered.status = DeliveryStatus::succeeded;
        // The delivery is put in the state only. A filter change that loaded again from the
        // database would lose it and find nothing completed.
        state.reportDeliveriesByReportID[reports[2]] = {delivered};
        return true;
    });
    awaitTask(m_model->reportHistory().selectFilter(ReportDeliveryFilter::completed));
    EXPECT_EQ(store().state().selectedReportID, reports[2]);
    EXPECT_EQ(store().state().openedReport, whole(reports[2]));
}

TEST_F(ReportHistoryTest, TheDashboardsLinkOpensTheRunList) {
    m_model->navigation().update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
    // Nothing is awaited here: the tab and the section must have changed by the time the call
    // returns.
    m_model->reportHistory().showRunHistory();
    EXPECT_EQ(store().state().historyTab, ReportHistoryTab::runs);
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);
    m_model->reportHistory().selectTab(ReportHistoryTab::reports);
    EXPECT_EQ(store().state().historyTab, ReportHistoryTab::reports);
}

TEST_F(ReportHistoryTest, TheListHoldsHeadingsAndOnlyTheChosenReportIsReadWhole) {
    const auto reports = addThreeReports();
    const auto whole = [&](std::int64_t id) { return *database().reports().report(id, workflowID()); };
    const auto openedID = [&]() -> std::optional<std::int64_t> {
        const auto& opened = store().state().openedReport;
        return opened ? std::optional(opened->id) : std::nullopt;
    };

    awaitTask(m_model->reportHistory().loadReportHistory(false));
    ASSERT_EQ(listedReportIDs(), (std::vector{reports[2], reports[1], reports[0]}));
    for (const auto& heading : store().state().recentReports) {
        SCOPED_TRACE(heading.id);
        // Builds the heading from the whole report and compares every field, so a list query that
        // leaves one out or fills it wrongly shows up.
        EXPECT_EQ(heading, ReportHeading::of(whole(heading.id)));
    }
    EXPECT_EQ(store().state().selectedReportID, reports[2]);
    EXPECT_EQ(store().state().openedReport, whole(reports[2]));

    // A reload reads the chosen report again (its PDF may be new); a choice
    // the list lacks opens nothing.
    execute("UPDATE reports SET pdf_path = '/reports/new.pdf' WHERE id = ?;", {reports[2]});
    // The selected id stays the same here, so skipping the read because that report is already
    // open would keep the old path.
    awaitTask(m_model->reload().reloadState());
    EXPECT_EQ(store().state().openedReport, whole(reports[2]));
    EXPECT_EQ(store().state().openedReport->pdfPath, "/reports/new.pdf");
    store().update([](PipelineStoreState& state) { state.selectedReportID = 999; });
    awaitTask(m_model->reportHistory().openSelectedReport());
    EXPECT_EQ(store().state().openedReport, std::nullopt);

    // Quick choices: A, then B, then A again. The first read of A finishes
    // before the others start and publishes nothing, since later calls
    // were made; the last call's read of A stands.
    const auto choose = [&](std::int64_t id) {
        // Returns the task without awaiting it, so several reads can be under way at once.
        store().update([id](PipelineStoreState& state) { state.selectedReportID = id; });
        return m_model->reportHistory().openSelectedReport();
    };
    // Opens the newest report first, so a result of A published too early can be told apart from
    // what was shown before.
    store().update([&](PipelineStoreState& state) { state.selectedReportID = reports[2]; });
    awaitTask(m_model->reportHistory().openSelectedReport());
    WorkerGate first(*m_model);
    auto readA = choose(reports[0]);
    WorkerGate second(*m_model);
    auto readB = choose(reports[1]);
    // The worker's queue is now first gate, A, second gate, B, A again. Opening the first gate
    // finishes just the first read of A.
    auto readAAgain = choose(reports[0]);
    first.open();
    awaitTask(std::move(readA));
    // Report A is the selected one at this point, so comparing the finished read with the
    // selection would let it through. It is held back because later calls were made, so what
    // counts is which call came last.
    EXPECT_EQ(openedID(), reports[2]);
    second.open();
    awaitTask(std::move(readB));
    awaitTask(std::move(readAAgain));
    // B's answer is dropped as well, and only the last read of A is published.
    EXPECT_EQ(store().state().openedReport, whole(reports[0]));
}

TEST_F(ReportHistoryTest, AFailedLoadKeepsTheListAndTheRaisedLimitAndReleasesTheMark) {
    addThreeReports();
    awaitTask(m_model->reportHistory().loadReportHistory(false));
    const auto listed = listedReportIDs();
    // The reports table stays readable, so the load can fail after some of its reads succeeded;
    // the list must still stay as it was.
    execute("DROP TABLE deliveries;");

    awaitTask(m_model->reportHistory().loadReportHistory(true));

    EXPECT_EQ(listedReportIDs(), listed);
    // The limit is raised before the read and not taken back on failure, so it no longer matches
    // what is listed.
    EXPECT_EQ(store().state().historyLimit, 200);
    // A mark left behind here would make later requests for more look like a second request during
    // a load, and they would be dropped.
    EXPECT_FALSE(store().state().isLoadingHistory);
    EXPECT_EQ(store().state().historyLoadingWorkflowID, std::nullopt);
    EXPECT_TRUE(m_model->messages().currentErrorMessage().has_value());
}

} // namespace
} // namespace vellicor
