/*
 * Checks the answers that PipelineStoreState works out from its plain fields: the delivery state
 * of a report, the filtered reports, the selected report and paper, and the digest summary parsed
 * from a run's JSON. The tests need no database and no event loop; they fill the fields, ask, and
 * compare. Small builders make the records and set little beyond what these rules look at. The
 * report filter is tested over delivery states, so a change to how those are worked out can show
 * up in both tests.
 */
#include "State/PipelineStore.h"

#include "Domain/PaperBrowserColumn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

// A heading carries no delivery data of its own; the state looks that up by the report's id.
ReportHeading pipelineReport(std::int64_t id) {
    ReportHeading report;
    report.id = id;
    report.title = "日报 " + std::to_string(id);
    return report;
}

// The record always names report 1, even where a test files it under report 3. Those are still
// counted for report 3, so the lookup goes by the map's key and not by this field.
DeliveryRecord pipelineDelivery(std::int64_t id, OutputKind kind, DeliveryStatus status) {
    DeliveryRecord delivery;
    delivery.id = id;
    delivery.reportId = 1;
    delivery.outputKind = kind;
    delivery.status = status;
    return delivery;
}

// The report id is optional because a run need not have a report; such a run must not affect any
// report's delivery state.
RunRecord pipelineRun(std::optional<std::int64_t> reportID, RunStatus status) {
    RunRecord run;
    run.id = 40;
    run.kind = RunKind::digest;
    run.reportID = reportID;
    run.status = status;
    return run;
}

PaperRecord pipelinePaper(std::int64_t id) {
    PaperRecord paper;
    paper.id = id;
    paper.citation.title = "论文 " + std::to_string(id);
    return paper;
}

TEST(PipelineStoreTest, AFreshStoreHoldsTheInitialValues) {
    PipelineStore store;
    const auto& state = store.state();

    EXPECT_EQ(state.nextFetchDescription, "未设置");
    EXPECT_EQ(state.nextDigestDescription, "未设置");
    // Other state tests count from these two values: a request for more history raises 100 to 200,
    // and showing papers puts the limit back to 300.
    EXPECT_EQ(state.historyLimit, 100);
    EXPECT_EQ(state.paperLimit, 300);
    EXPECT_EQ(state.historyTab, ReportHistoryTab::reports);
    EXPECT_EQ(state.reportFilter, ReportDeliveryFilter::all);
    EXPECT_EQ(state.paperFilter, PaperPoolFilter::all);
    EXPECT_EQ(state.dashboardMetrics, DashboardMetrics::empty());
    EXPECT_EQ(state.paperBrowserStats, PaperBrowserStats{});
    using Column = PaperBrowserColumn;
    // Compared as a vector, so the order of the columns is fixed too, not just which ones are
    // shown.
    EXPECT_EQ(state.visiblePaperColumns,
              (std::vector<Column>{Column::title, Column::authors, Column::journal, Column::issn,
                                   Column::publicationDate, Column::state, Column::fullTextStatus,
                                   Column::firstSeenAt, Column::pushedAt, Column::lastError}));
    // A single flag that starts out set makes this fail.
    EXPECT_FALSE(state.isFetching || state.isDigesting || state.isRetryingAnalysisFailures ||
                 state.isRetryingDeliveries || state.isSyncingZoteroLibrary || state.isLoadingHistory);
    EXPECT_EQ(state.selectedReportID, std::nullopt);
    EXPECT_EQ(state.selectedPaperID, std::nullopt);
    EXPECT_EQ(state.historyLoadingWorkflowID, std::nullopt);
}

TEST(PipelineStoreTest, DeliveryStateFollowsEachOutputsLatestDeliveryAndTheProducingRun) {
    using Kind = OutputKind;
    using Status = DeliveryStatus;
    // Only the delivery with the highest id counts for each output. PDF rows 5 failed and 9
    // succeeded reduce to a success; with Notion's failed row 7 beside it the report is partially
    // delivered. One latest row still running makes the whole report delivering, whatever the
    // others say. With nothing running, successes alone give delivered, failures alone give
    // failed, and no rows give generated.
    const struct {
        const char* name;
        // Some rows list the higher id first, such as 9 before 5, so the latest delivery cannot be
        // taken from its position. For equal ids the row that comes first wins.
        std::vector<DeliveryRecord> deliveries;
        // A run matters only while it is running and names this report. It then outweighs even a
        // finished delivery, since more outputs may follow.
        std::vector<RunRecord> runs;
        ReportDeliveryState expected;
    } cases[] = {
        {"no delivery, no run", {}, {}, ReportDeliveryState::generated},
        {"no delivery, finished run",
         {},
         {pipelineRun(1, RunStatus::succeeded)},
         ReportDeliveryState::generated},
        {"no delivery, running run",
         {},
         {pipelineRun(1, RunStatus::running)},
         ReportDeliveryState::delivering},
        {"all succeeded but the run still runs",
         {pipelineDelivery(3, Kind::pdf, Status::succeeded)},
         {pipelineRun(1, RunStatus::running)},
         ReportDeliveryState::delivering},
        {"another report's run is running",
         {pipelineDelivery(3, Kind::pdf, Status::succeeded)},
         {pipelineRun(2, RunStatus::running), pipelineRun(std::nullopt, RunStatus::running)},
         ReportDeliveryState::delivered},
        {"PDF failed, PDF retried with success, Notion failed",
         {pipelineDelivery(5, Kind::pdf, Status::failed), pipelineDelivery(9, Kind::pdf, Status::succeeded),
          pipelineDelivery(7, Kind::notion, Status::failed)},
         {},
         ReportDeliveryState::partiallyDelivered},
        {"a later failure of an output outweighs its earlier success",
         {pipelineDelivery(9, Kind::pdf, Status::failed), pipelineDelivery(5, Kind::pdf, Status::succeeded)},
         {},
         ReportDeliveryState::deliveryFailed},
        {"only failures",
         {pipelineDelivery(1, Kind::pdf, Status::failed),
          pipelineDelivery(2, Kind::markdown, Status::failed)},
         {},
         ReportDeliveryState::deliveryFailed},
        {"one latest delivery still running",
         {pipelineDelivery(1, Kind::pdf, Status::succeeded),
          pipelineDelivery(2, Kind::printer, Status::running),
          pipelineDelivery(3, Kind::notion, Status::failed)},
         {},
         ReportDeliveryState::delivering},
        {"an older running row of a retried output",
         {pipelineDelivery(1, Kind::pdf, Status::running), pipelineDelivery(4, Kind::pdf, Status::succeeded)},
         {},
         ReportDeliveryState::delivered},
        {"equal ids: the earlier row stands",
         {pipelineDelivery(6, Kind::pdf, Status::succeeded), pipelineDelivery(6, Kind::pdf, Status::failed)},
         {},
         ReportDeliveryState::delivered},
        {"every output succeeded",
         {pipelineDelivery(1, Kind::pdf, Status::succeeded),
          pipelineDelivery(2, Kind::markdown, Status::succeeded),
          pipelineDelivery(3, Kind::printer, Status::succeeded),
          pipelineDelivery(4, Kind::notion, Status::succeeded)},
         {},
         ReportDeliveryState::delivered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineStoreState state;
        state.recentReports = {pipelineReport(1)};
        // Without deliveries the map gets no entry, so those rows test a missing key and not an
        // empty list.
        if (!c.deliveries.empty()) {
            state.reportDeliveriesByReportID[1] = c.deliveries;
        }
        state.recentRuns = c.runs;
        EXPECT_EQ(state.deliveryState(state.recentReports.front()), c.expected);
    }
}

TEST(PipelineStoreTest, TheReportFilterAndTheReportSelection) {
    PipelineStoreState state;
    // 1 delivered, 2 without deliveries, 3 partially delivered; listed 3, 2, 1.
    state.recentReports = {pipelineReport(3), pipelineReport(2), pipelineReport(1)};
    // Report 2 gets no entry on purpose, so it counts as generated and has no deliveries to show.
    state.reportDeliveriesByReportID[1] = {pipelineDelivery(1, OutputKind::pdf, DeliveryStatus::succeeded)};
    state.reportDeliveriesByReportID[3] = {pipelineDelivery(2, OutputKind::pdf, DeliveryStatus::succeeded),
                                           pipelineDelivery(3, OutputKind::notion, DeliveryStatus::failed)};

    // The filter returns pointers to headings. Turning them into ids lets one comparison cover
    // both the contents and the order.
    const auto ids = [](const std::vector<const ReportHeading*>& reports) {
        std::vector<std::int64_t> result;
        for (const auto* report : reports) {
            result.push_back(report->id);
        }
        return result;
    };
    // A null report becomes an empty optional, so the rows can state the expected selection as a
    // plain id.
    const auto selectedID = [&]() -> std::optional<std::int64_t> {
        const auto* report = state.selectedReport();
        return report ? std::optional<std::int64_t>(report->id) : std::nullopt;
    };

    // The chosen report is selected if the filter shows it; otherwise the first one shown takes
    // its place. With "completed" and 2 chosen, only 1 is shown, so 1 is selected with its one
    // delivery. The unknown id 99 falls back to 3 in the same way.
    const struct {
        const char* name;
        ReportDeliveryFilter filter;
        std::optional<std::int64_t> chosen;
        std::vector<std::int64_t> shown;
        std::optional<std::int64_t> selected;
        // Counts the deliveries of the selected report, not of the chosen one: 2 for report 3,
        // none for report 2 and 1 for report 1.
        std::size_t deliveries;
    } cases[] = {
        {"all, nothing chosen: the first", ReportDeliveryFilter::all, std::nullopt, {3, 2, 1}, 3, 2},
        {"all, the second chosen", ReportDeliveryFilter::all, 2, {3, 2, 1}, 2, 0},
        {"completed hides the undelivered", ReportDeliveryFilter::completed, std::nullopt, {1}, 1, 1},
        {"completed hides the chosen one: the first shown", ReportDeliveryFilter::completed, 2, {1}, 1, 1},
        {"incomplete keeps generated and partial", ReportDeliveryFilter::incomplete, 1, {3, 2}, 3, 2},
        {"a chosen id no report has", ReportDeliveryFilter::all, 99, {3, 2, 1}, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.reportFilter = c.filter;
        state.selectedReportID = c.chosen;
        EXPECT_EQ(ids(state.filteredReports()), c.shown);
        EXPECT_EQ(selectedID(), c.selected);
        EXPECT_EQ(state.selectedReportDeliveries().size(), c.deliveries);
    }

    // The deliveries and the chosen id 99 stay in the state, yet without reports there is nothing
    // to select, so no leftover deliveries may show.
    state.recentReports.clear();
    EXPECT_EQ(state.selectedReport(), nullptr);
    EXPECT_TRUE(state.selectedReportDeliveries().empty());
}

TEST(PipelineStoreTest, ThePaperSelectionHasNoFallBackOnceAPaperIsChosen) {
    PipelineStoreState state;
    // An empty list with nothing chosen gives null, so callers must check before using the
    // pointer.
    EXPECT_EQ(state.selectedPaper(), nullptr);

    state.paperBrowserPapers = {pipelinePaper(10), pipelinePaper(11)};
    ASSERT_NE(state.selectedPaper(), nullptr);
    // With nothing chosen, the first listed paper stands in.
    EXPECT_EQ(state.selectedPaper()->id, 10);

    state.selectedPaperID = 11;
    ASSERT_NE(state.selectedPaper(), nullptr);
    EXPECT_EQ(state.selectedPaper()->id, 11);

    // Paper 12 is not listed. Unlike a report selection, this does not fall back to the first
    // paper, so a caller can get null while the list is full.
    state.selectedPaperID = 12;
    EXPECT_EQ(state.selectedPaper(), nullptr);
}

TEST(PipelineStoreTest, DigestSummaryReadsOnlyAWellFormedSummary) {
    // The closing brace is left off so that each row can end the text its own way: "}" completes
    // it, and a further field can be added first.
    const std::string summary =
        R"({"selectedCount":3,"analyzedCount":2,"succeededPaperCount":2,"failedPaperCount":1,"reportID":7,)"
        R"("deliveredOutputs":1,"failedOutputs":0,"fallbackSwitchCount":0,"totalAttemptCount":3,)"
        R"("dispatchWaitMS":10,"fullTextAvailableCount":1,"fullTextUsedCount":1,"abstractFallbackCount":1)";
    // The brackets balance, so this is not just another text that was cut short.
    const std::string deep = std::string(400, '[') + std::string(400, ']');
    // Three million characters in one field of an otherwise good summary: size alone must not make
    // it unreadable.
    const std::string huge = summary + R"(,"notice":")" + std::string(3'000'000, 'x') + "\"}";
    // Each unreadable row is spoiled in its own way. The fetch summary is valid JSON but lacks the
    // digest's fields, so parsing alone is not enough. The row with the huge count keeps the rest
    // of the good text from its first comma on, which leaves the number as the only fault. None of
    // these may throw; they just give no summary.
    const struct {
        const char* name;
        // No value and an empty text are different inputs with rows of their own, and both must
        // give no summary.
        std::optional<std::string> stats;
        bool readable;
    } cases[] = {
        {"no statistics", std::nullopt, false},
        {"a digest summary", summary + "}", true},
        {"a huge notice", huge, true},
        {"a fetch summary", R"({"fetchedCount":12,"insertedCount":3,"sourceCount":2})", false},
        {"not JSON", "digest", false},
        {"cut short", R"({"selectedCount":3,"analyzedCount":)", false},
        {"a wrong type", R"({"selectedCount":"three"})", false},
        {"a JSON array", "[1,2,3]", false},
        {"invalid UTF-8", summary + ",\"notice\":\"\xff\xfe\"}", false},
        {"a count beyond 64 bits",
         R"({"selectedCount":99999999999999999999999)" + summary.substr(summary.find(',')) + "}", false},
        {"nested too deep", deep, false},
        {"empty text", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord run = pipelineRun(1, RunStatus::succeeded);
        run.statsJSON = c.stats;
        // This hides the JSON text of the same name inside the loop only; the rows were built from
        // that text before.
        const auto summary = PipelineStoreState::digestSummary(run);
        EXPECT_EQ(summary.has_value(), c.readable);
        // Both readable rows share the same base text, so the same values hold for each. The
        // selected count there is 3, so mixing it up with the analyzed count would show.
        if (summary) {
            EXPECT_EQ(summary->analyzedCount, 2);
            EXPECT_EQ(summary->reportID, 7);
        }
    }
}

TEST(PipelineStoreTest, DeliveryStateLabels) {
    // The states are listed by hand, so a newly added state is checked only once it gets a row
    // here.
    const struct {
        ReportDeliveryState state;
        const char* label;
    } cases[] = {
        {ReportDeliveryState::generated, "已生成"},
        {ReportDeliveryState::delivering, "推送中"},
        {ReportDeliveryState::delivered, "已推送"},
        {ReportDeliveryState::partiallyDelivered, "部分推送"},
        {ReportDeliveryState::deliveryFailed, "推送失败"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportDeliveryStateLabel(c.state), c.label);
    }
}

} // namespace
} // namespace vellicor
