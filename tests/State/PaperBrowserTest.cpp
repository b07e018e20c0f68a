/*
 * Checks how reloads in the paper browser publish the list, the selection and the detail of the
 * selected paper. The tests add rows to a database, change the PipelineStore state as a user's
 * input would, await a browser call and read the outcome from the same state. Reads run on a
 * worker, so the state can change while one is under way; WorkerGate holds the worker to make that
 * order certain. An outdated or failed read must leave what is shown untouched.
 */
#include "BrowseStateTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/PaperRecord.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;

class PaperBrowserTest : public test::BrowseStateTest {
protected:
    PipelineStore& store() { return m_model->pipelineStore(); }
    // Keeps the listed order, so comparing the result checks the order as well as the contents.
    std::vector<std::string> listedTitles() {
        std::vector<std::string> titles;
        for (const auto& paper : store().state().paperBrowserPapers) {
            titles.push_back(paper.citation.title);
        }
        return titles;
    }
    // A detail panel that no reload of these tests would show.
    void showStaleDetail() {
        // No test adds a report with id 9999, so finding it later means the detail was left alone.
        // The reports are replaced outright, while the deliveries gain this key beside those
        // already there.
        DailyReport stale;
        stale.id = 9999;
        stale.title = "旧的详情";
        store().update([&](PipelineStoreState& state) {
            state.selectedPaperReports = {stale};
            state.selectedPaperDeliveriesByReportID[9999] = {};
        });
    }
};

TEST_F(PaperBrowserTest, TheSelectedPaperStaysWhileListedElseTheFirstListedPaperOrNoneTakesOver) {
    const auto alpha = addPaper("Alpha study");
    const auto beta = addPaper("Beta study");
    addPaper("Gamma study");
    // Only beta is in a report, so the number of reports in the detail tells whether beta's detail
    // or another paper's was read.
    const auto report = addReport({beta});

    struct Case {
        const char* name;
        const char* search;
        std::optional<std::int64_t> selected;
        std::size_t reports;
    };
    // Each row starts with beta selected in the full list. Searching "alpha" hides beta, so the
    // only match takes over with no reports; a search that finds nothing leaves no selection.
    const std::array cases{
        Case{"still listed", "", beta, 1},
        Case{"filtered out", "alpha", alpha, 0},
        Case{"nothing listed", "no such words", std::nullopt, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        store().update([&](PipelineStoreState& state) {
            state.paperSearchText = "";
            state.selectedPaperID = beta;
        });
        // Loads the full list again, so a row does not depend on the search of the row before it.
        awaitTask(m_model->paperBrowser().reloadPaperBrowser());
        // Must come after the first reload, which would otherwise replace the planted detail
        // before the reload under test runs.
        showStaleDetail();
        store().update([&](PipelineStoreState& state) { state.paperSearchText = row.search; });

        awaitTask(m_model->paperBrowser().reloadPaperBrowser());

        const auto& state = store().state();
        EXPECT_EQ(state.selectedPaperID, row.selected);
        // Asserted because front() on an empty vector is undefined.
        ASSERT_EQ(state.selectedPaperReports.size(), row.reports);
        if (row.reports > 0) {
            EXPECT_EQ(state.selectedPaperReports.front().id, report);
            EXPECT_TRUE(state.selectedPaperDeliveriesByReportID.contains(report));
        } else {
            EXPECT_TRUE(state.selectedPaperDeliveriesByReportID.empty());
        }
        // The total stays 3 even when the search lists one paper or none, so it counts the pool
        // and not the list.
        EXPECT_EQ(state.paperBrowserStats.totalCount, 3);
    }
}

TEST_F(PaperBrowserTest, TheStateReloadEndsWithTheSelectedPaperDetail) {
    const auto paper = addPaper("Alpha study");
    const auto report = addReport({paper});
    // The selection is set in the store without any browser call, so the report found below must
    // have been read by reloadState.
    store().update([&](PipelineStoreState& state) { state.selectedPaperID = paper; });

    awaitTask(m_model->reload().reloadState());

    EXPECT_EQ(store().state().selectedPaperID, paper);
    ASSERT_EQ(store().state().selectedPaperReports.size(), 1u);
    EXPECT_EQ(store().state().selectedPaperReports.front().id, report);
}

TEST_F(PaperBrowserTest, WithoutASelectedWorkflowTheListStaysAndTheDetailEmpties) {
    addPaper("Alpha study");
    m_model->workflowStore().update(
        [](WorkflowStoreState& state) { state.selectedWorkflowID = std::nullopt; });
    showStaleDetail();
    // A full copy, not a reference, since a reference would follow each change and always compare
    // equal.
    const auto before = store().state();

    // Without a workflow the list reload changes nothing at all, so even the planted detail
    // survives it.
    awaitTask(m_model->paperBrowser().reloadPaperBrowser());
    EXPECT_EQ(store().state(), before);

    // Reloading the detail in the same situation does act: it clears the reports, the deliveries
    // and the Zotero record together.
    awaitTask(m_model->paperBrowser().reloadSelectedPaperDetail());
    EXPECT_TRUE(store().state().selectedPaperReports.empty());
    EXPECT_TRUE(store().state().selectedPaperDeliveriesByReportID.empty());
    EXPECT_EQ(store().state().selectedPaperZoteroSaveRecord, std::nullopt);
}

TEST_F(PaperBrowserTest, ShowingPapersOpensTheDatabaseOnTheFilterWithAFreshSearch) {
    addPaper("Alpha study");
    const auto failed = addPaper("Beta study");
    execute("UPDATE papers SET state = 'analysis_failed' WHERE id = ?;", {failed});
    // Both leftovers would spoil the new view: "alpha" would hide the failed paper, and 600 is a
    // raised limit. They must go back to an empty search and 300.
    store().update([](PipelineStoreState& state) {
        state.paperSearchText = "alpha";
        state.paperLimit = 600;
    });

    awaitTask(m_model->paperBrowser().showPapers(PaperPoolFilter::analysisFailed));

    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::database);
    EXPECT_EQ(store().state().paperFilter, PaperPoolFilter::analysisFailed);
    EXPECT_EQ(store().state().paperSearchText, "");
    EXPECT_EQ(store().state().paperLimit, 300);
    EXPECT_EQ(listedTitles(), std::vector<std::string>{"Beta study"});
    // No paper was chosen, so the first one listed under the filter is selected.
    EXPECT_EQ(store().state().selectedPaperID, failed);
}

TEST_F(PaperBrowserTest, ALateAnswerToAnOlderSearchNeverReplacesTheNewerList) {
    addPaper("Alpha study");
    addPaper("Beta study");
    awaitTask(m_model->paperBrowser().reloadPaperBrowser());
    const auto before = store().state().paperBrowserPapers;
    ASSERT_EQ(before.size(), 2u);

    // One worker, held so the older read ends while the newer one waits.
    WorkerGate first(*m_model);
    // The worker's queue becomes first gate, "alpha" read, second gate, "beta" read. Opening the
    // first gate lets just the older read finish while the newer one still waits.
    store().update([](PipelineStoreState& state) { state.paperSearchText = "alpha"; });
    auto older = m_model->paperBrowser().reloadPaperBrowser();
    WorkerGate second(*m_model);
    store().update([](PipelineStoreState& state) { state.paperSearchText = "beta"; });
    auto newer = m_model->paperBrowser().reloadPaperBrowser();
    first.open();

    awaitTask(std::move(older));
    // The older read has ended, but a newer request exists, so its one-paper result is dropped and
    // both papers stay listed.
    EXPECT_EQ(store().state().paperBrowserPapers, before);
    second.open();
    awaitTask(std::move(newer));
    EXPECT_EQ(listedTitles(), std::vector<std::string>{"Beta study"});
}

TEST_F(PaperBrowserTest, ADetailArrivingAfterTheSelectionChangedPublishesNothing) {
    const auto alpha = addPaper("Alpha study");
    const auto beta = addPaper("Beta study");
    addReport({beta});
    awaitTask(m_model->paperBrowser().reloadPaperBrowser());
    // Beta is the paper with a report, so a late answer that did get published would visibly
    // replace the planted detail.
    store().update([&](PipelineStoreState& state) { state.selectedPaperID = beta; });
    showStaleDetail();
    const auto stale = store().state().selectedPaperReports;

    WorkerGate gate(*m_model);
    auto detail = m_model->paperBrowser().reloadSelectedPaperDetail();
    // The selection moves while beta's read is held, so the answer belongs to a paper that is no
    // longer selected when it arrives.
    store().update([&](PipelineStoreState& state) { state.selectedPaperID = alpha; });
    gate.open();
    awaitTask(std::move(detail));

    EXPECT_EQ(store().state().selectedPaperReports, stale);
    EXPECT_EQ(store().state().selectedPaperID, alpha);
}

TEST_F(PaperBrowserTest, AFailedReadKeepsTheListAndSaysWhy) {
    addPaper("Alpha study");
    awaitTask(m_model->paperBrowser().reloadPaperBrowser());
    showStaleDetail();
    const auto before = store().state();
    // The papers table stays, so only a part of the reload's reads can fail. The whole state must
    // still be kept, the planted detail included, with no half-published result.
    execute("DROP TABLE zotero_saves;");

    awaitTask(m_model->paperBrowser().reloadPaperBrowser());

    EXPECT_EQ(store().state(), before);
    ASSERT_TRUE(m_model->messages().currentErrorMessage().has_value());
}

} // namespace
} // namespace vellicor
