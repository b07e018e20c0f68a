#include "BrowseStateTestSupport.h"

#include "Domain/DailyReport.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;

class ReportHistoryTest : public test::BrowseStateTest {
protected:
    PipelineStore& store() { return m_model->pipelineStore(); }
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
        return {addReport({paper}), addReport({paper}), addReport({paper})};
    }
};

TEST_F(ReportHistoryTest, TwoQuickRequestsForMoreGrowTheLimitOnce) {
    addThreeReports();
    auto first = m_model->reportHistory().loadReportHistory(true);
    auto second = m_model->reportHistory().loadReportHistory(true);
    awaitTask(std::move(second));
    awaitTask(std::move(first));

    EXPECT_EQ(store().state().historyLimit, 200);
    EXPECT_EQ(listedReportIDs().size(), 3u);
    EXPECT_FALSE(store().state().isLoadingHistory);
    EXPECT_EQ(store().state().historyLoadingWorkflowID, std::nullopt);

    awaitTask(m_model->reportHistory().loadReportHistory(true));
    EXPECT_EQ(store().state().historyLimit, 300);
}

TEST_F(ReportHistoryTest, ASelectedReportOlderThanThePageStaysListedLastAndSelected) {
    const auto reports = addThreeReports();
    store().update([&](PipelineStoreState& state) {
        state.historyLimit = 2;
        state.selectedReportID = reports[0];
    });

    awaitTask(m_model->reportHistory().loadReportHistory(false));
    EXPECT_EQ(listedReportIDs(), (std::vector{reports[2], reports[1], reports[0]}));
    EXPECT_EQ(store().state().selectedReportID, reports[0]);
    EXPECT_TRUE(store().state().reportDeliveriesByReportID.contains(reports[0]));

    // The state's reload keeps the page size and the chosen report too.
    awaitTask(m_model->reloadState());
    EXPECT_EQ(store().state().historyLimit, 2);
    EXPECT_EQ(listedReportIDs(), (std::vector{reports[2], reports[1], reports[0]}));
    EXPECT_EQ(store().state().selectedReportID, reports[0]);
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
        m_model->navigation().update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::dashboard; });
        store().update([](PipelineStoreState& state) { state.historyTab = ReportHistoryTab::runs; });

        awaitTask(m_model->reportHistory().showReports(row.filter, row.chosen));

        EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::history);
        EXPECT_EQ(store().state().historyTab, ReportHistoryTab::reports);
        EXPECT_EQ(store().state().reportFilter, row.filter);
        EXPECT_EQ(store().state().selectedReportID, row.selected);
    }

    // A plain load under a filter that shows nothing selects nothing.
    store().update([](PipelineStoreState& state) { state.reportFilter = ReportDeliveryFilter::completed; });
    awaitTask(m_model->reportHistory().loadReportHistory(false));
    EXPECT_EQ(store().state().selectedReportID, std::nullopt);
}

TEST_F(ReportHistoryTest, AFailedLoadKeepsTheListAndTheRaisedLimitAndReleasesTheMark) {
    addThreeReports();
    awaitTask(m_model->reportHistory().loadReportHistory(false));
    const auto listed = listedReportIDs();
    execute("DROP TABLE deliveries;");

    awaitTask(m_model->reportHistory().loadReportHistory(true));

    EXPECT_EQ(listedReportIDs(), listed);
    EXPECT_EQ(store().state().historyLimit, 200);
    EXPECT_FALSE(store().state().isLoadingHistory);
    EXPECT_EQ(store().state().historyLoadingWorkflowID, std::nullopt);
    EXPECT_TRUE(m_model->currentErrorMessage().has_value());
}

} // namespace
} // namespace vellicor
