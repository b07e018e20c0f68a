/*
 * Exercises the report repository against an SQLite database: storing and reading reports, listing
 * headings, logging deliveries and choosing what to deliver again. Tests add papers, build a
 * report from their ids, store it, then drive startDelivery and finishDelivery by hand. Many
 * results are newest first, so the fixture's helpers move a controlled clock forward before they
 * write, and raw SQL forces equal times or unreadable values. A broken value either falls back to
 * a default or raises a database error, and the tests pin down which happens where.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DeliveryRetryTask.h"
#include "Domain/ReportHeading.h"
#include "Domain/WorkflowRecord.h"
#include "Platform/Timestamp.h"
#include "Storage/ReportRepository.h"
#include "Storage/WorkflowRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::thrownAppError;

class ReportRepositoryTest : public test::StoredRecordsTest {
protected:
    // Moves the clock one minute first, so each report stored this way has a later creation time
    // than the one before and newest-first order is predictable.
    DailyReport store(const std::vector<std::int64_t>& paperIDs) {
        clock().advance(std::chrono::minutes(1));
        return database().reports().createReport(builtReport(paperIDs), workflowID());
    }

    // startDelivery leaves the attempt running; any other status is written by finishDelivery,
    // with an error message only for failed. The one-second step gives successive attempts
    // distinct start times, so which attempt is the latest is certain.
    void deliver(std::int64_t reportID, OutputKind kind, DeliveryStatus status) {
        clock().advance(std::chrono::seconds(1));
        const auto id = database().reports().startDelivery(reportID, kind);
        if (status != DeliveryStatus::running) {
            database().reports().finishDelivery(
                id, status, std::nullopt,
                status == DeliveryStatus::failed ? std::optional<std::string>("失败") : std::nullopt);
        }
    }

    // Serves whole reports and headings alike, since it reads only the id. It keeps the given
    // order, so tests can compare order as well as content.
    template <class Report>
    std::vector<std::int64_t> reportIDs(const std::vector<Report>& reports) {
        std::vector<std::int64_t> ids;
        for (const auto& report : reports) {
            ids.push_back(report.id);
        }
        return ids;
    }
};

TEST_F(ReportRepositoryTest, StoredReportReadsBackEqualWithEntriesInOrder) {
    const auto a = addPaper("A");
    const auto b = addPaper("B");
    const auto c = addPaper("C");
    // The papers go in as C, A, B, unlike the order they were added, so a read sorted by paper
    // would fail the checks below.
    auto built = builtReport({c, a, b});
    built.entries[0].analysisSource = AnalysisInputMode::fullTextPDF;
    // With relevance listed twice, the comparison also shows that an entry's modules come back as
    // given, repeats and order included.
    built.entries[0].entryModules = {ReportModule::relevance, ReportModule::shortHook,
                                     ReportModule::relevance};
    built.entries[1].relevanceStatus = RelevanceStatus::notDirectlyRelevant;
    built.entries[1].trackingRecommendation = "值得一读";
    built.entries[1].citation.doi = "10.1/a";
    built.entries[2].analysis.limitations = "样本小";
    built.reportStructure = ReportStructure({ReportModule::relevance, ReportModule::apaCitation});

    const auto stored = database().reports().createReport(built, workflowID());
    EXPECT_GT(stored.id, 0);
    EXPECT_EQ(stored.workflowName, "默认工作流");
    EXPECT_EQ(stored.createdAt, clock().now());
    EXPECT_EQ(stored.pdfPath, std::nullopt);
    EXPECT_EQ(stored.title, built.title);
    EXPECT_EQ(stored.reportStructure, built.reportStructure);
    ASSERT_EQ(stored.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& entry = stored.entries[i];
        EXPECT_EQ(entry.position, static_cast<std::int64_t>(i));
        EXPECT_EQ(entry.reportId, stored.id);
        EXPECT_EQ(BuiltReportEntry::fromStoredEntry(entry), built.entries[i]);
    }
    EXPECT_EQ(database().reports().report(stored.id, workflowID()), stored);

    database().reports().updateReportPDFPath(stored.id, "/reports/a.pdf");
    database().reports().updateReportPDFPath(stored.id, "/reports/b.pdf");
    EXPECT_EQ(database().reports().report(stored.id, workflowID())->pdfPath, "/reports/b.pdf");

    const auto empty = database().reports().createReport(builtReport({}), workflowID());
    EXPECT_TRUE(empty.entries.empty());

    // Looking up an existing report under another workflow gives nullopt, not an error.
    const auto other = database().workflows().createWorkflow("其他");
    EXPECT_EQ(database().reports().report(stored.id, other.id), std::nullopt);
}

TEST_F(ReportRepositoryTest, UnreadableStoredValuesFallBackOrFailTheReport) {
    const auto a = addPaper("A");
    const auto report = store({a});
    // An empty module list falls back to the report's own structure, normalised; the unknown
    // source pdf falls back to abstract.
    raw().execute("UPDATE report_entries SET entry_modules_json = '[]', analysis_source = 'pdf';");
    auto read = *database().reports().report(report.id, workflowID());
    EXPECT_EQ(read.entries[0].entryModules,
              ReportStructure::normalize(report.reportStructure.enabledModules));
    EXPECT_EQ(read.entries[0].analysisSource, AnalysisInputMode::abstract);

    // The entry's module list is still empty from the step above, so it now follows the report's
    // fallback structure, legacyDefault.
    raw().execute("UPDATE reports SET report_structure_json = 'broken';");
    read = *database().reports().report(report.id, workflowID());
    EXPECT_EQ(read.reportStructure, ReportStructure::legacyDefault());
    EXPECT_EQ(read.entries[0].entryModules, ReportStructure::legacyDefault().enabledModules);

    // Relevance status has no fallback: one unreadable value makes the whole report fail.
    raw().execute("UPDATE report_entries SET relevance_status = 'maybe';");
    const auto error = thrownAppError([&] { database().reports().report(report.id, workflowID()); });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_EQ(error.message(), "报告条目记录不完整。");
    // The entry is still unreadable, yet the report's own message comes out: a broken report row
    // is noticed before its entries.
    raw().execute("UPDATE reports SET created_at = 'today';");
    EXPECT_EQ(thrownAppError([&] { database().reports().report(report.id, workflowID()); }).message(),
              "报告记录不完整。");
}

TEST_F(ReportRepositoryTest, ReportsOfAPaperAreWholeAndNewestFirst) {
    const auto a = addPaper("A");
    const auto b = addPaper("B");
    const auto first = store({a, b});
    const auto second = store({b});
    const auto third = store({a});
    // Stored at minutes 1, 2 and 3, the reports stand at 3, 2 and 3 once first takes the current
    // time. The tie between first and third goes to the higher id, giving third, first, second.
    raw().execute("UPDATE reports SET created_at = ? WHERE id = ?;", {nowText(), first.id});
    const auto reports = database().reports().reports(a, workflowID());
    EXPECT_EQ(reportIDs(reports), (std::vector<std::int64_t>{third.id, first.id}));
    // Asking for paper A still loads the entry for B: the paper selects reports and does not trim
    // them.
    EXPECT_EQ(reports[1].entries.size(), 2u);
    EXPECT_EQ(reportIDs(database().reports().recentReportHeadings(workflowID(), 2)).size(), 2u);
    EXPECT_EQ(reportIDs(database().reports().recentReportHeadings(workflowID(), 10)).back(), second.id);
}

TEST_F(ReportRepositoryTest, HeadingsAreTheWholeReportsWithoutTheirPages) {
    const auto paper = addPaper("A");
    const auto older = store({paper});
    const auto newer = store({paper});
    database().reports().updateReportPDFPath(older.id, "/reports/older.pdf");
    const auto other = database().workflows().createWorkflow("其他");
    // The next report is the newest of all but belongs to another workflow, so it must stay out of
    // the list below.
    clock().advance(std::chrono::minutes(1));
    database().reports().createReport(builtReport({}), other.id);

    const auto headings = database().reports().recentReportHeadings(workflowID(), 10);
    ASSERT_EQ(reportIDs(headings), (std::vector<std::int64_t>{newer.id, older.id}));
    for (const auto& heading : headings) {
        SCOPED_TRACE(heading.id);
        EXPECT_EQ(heading, ReportHeading::of(*database().reports().report(heading.id, workflowID())));
    }
    EXPECT_EQ(headings[1].pdfPath, "/reports/older.pdf");
    EXPECT_EQ(reportIDs(database().reports().recentReportHeadings(workflowID(), 1)),
              (std::vector<std::int64_t>{newer.id}));
    EXPECT_TRUE(database().reports().recentReportHeadings(workflowID(), 0).empty());

    // A heading reads no entry: an unreadable entry fails only the whole
    // report; an unreadable heading column fails the list.
    raw().execute("UPDATE report_entries SET relevance_status = 'maybe';");
    EXPECT_EQ(database().reports().recentReportHeadings(workflowID(), 10), headings);
    EXPECT_EQ(thrownAppError([&] { database().reports().report(older.id, workflowID()); }).message(),
              "报告条目记录不完整。");
    // Only newer is broken, yet the whole list fails instead of leaving that heading out.
    raw().execute("UPDATE reports SET created_at = 'today' WHERE id = ?;", {newer.id});
    const auto error = thrownAppError([&] { database().reports().recentReportHeadings(workflowID(), 10); });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_EQ(error.message(), "报告记录不完整。");
}

TEST_F(ReportRepositoryTest, DeliveriesAreListedNewestFirst) {
    const auto report = store({addPaper("A")});
    const auto first = database().reports().startDelivery(report.id, OutputKind::pdf);
    EXPECT_EQ(database().reports().deliveries(report.id)[0].status, DeliveryStatus::running);
    EXPECT_EQ(database().reports().deliveries(report.id)[0].finishedAt, std::nullopt);
    clock().advance(std::chrono::seconds(3));
    database().reports().finishDelivery(first, DeliveryStatus::succeeded, R"({"kind":"pdf"})", std::nullopt);
    const auto second =
        database().reports().startDelivery(report.id, OutputKind::notion); // same start time below
    // Gives both attempts the same start time, so the order asserted below rests on the higher id
    // coming first.
    raw().execute("UPDATE deliveries SET started_at = (SELECT started_at FROM deliveries WHERE id = ?);",
                  {first});
    database().reports().finishDelivery(second, DeliveryStatus::failed, std::nullopt, "无权限");
    // No delivery has this id; the call must neither throw nor add a row, as the count of two
    // confirms.
    database().reports().finishDelivery(9999, DeliveryStatus::failed, std::nullopt, "nothing");

    const auto deliveries = database().reports().deliveries(report.id);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].id, second);
    EXPECT_EQ(deliveries[0].errorMessage, "无权限");
    EXPECT_EQ(deliveries[1].detailJSON, R"({"kind":"pdf"})");
    EXPECT_EQ(deliveries[1].finishedAt, clock().now());

    raw().execute("UPDATE deliveries SET output_kind = 'email' WHERE id = ?;", {second});
    EXPECT_EQ(thrownAppError([&] { database().reports().deliveries(report.id); }).message(),
              "投递记录不完整。");
}

TEST_F(ReportRepositoryTest, DeliveriesOfSeveralReportsAreReadTogetherNewestFirst) {
    const auto a = store({addPaper("A")});
    const auto b = store({addPaper("B")});
    const auto quiet = store({addPaper("C")});
    const auto aFirst = database().reports().startDelivery(a.id, OutputKind::pdf);
    clock().advance(std::chrono::seconds(1));
    const auto bOnly = database().reports().startDelivery(b.id, OutputKind::markdown);
    const auto aSecond = database().reports().startDelivery(a.id, OutputKind::notion);

    EXPECT_TRUE(database().reports().deliveries(std::vector<std::int64_t>{}).empty());
    // Each requested id gets a key, with an empty list for a report without deliveries and for an
    // id that matches no report. That is why at() can be used below for 9999.
    const auto byReport =
        database().reports().deliveries(std::vector<std::int64_t>{b.id, a.id, quiet.id, 9999});
    ASSERT_EQ(byReport.size(), 4u);
    EXPECT_EQ(byReport.at(a.id).size(), 2u);
    EXPECT_EQ(byReport.at(a.id)[0].id, aSecond);
    EXPECT_EQ(byReport.at(a.id)[1].id, aFirst);
    EXPECT_EQ(byReport.at(a.id), database().reports().deliveries(a.id));
    ASSERT_EQ(byReport.at(b.id).size(), 1u);
    EXPECT_EQ(byReport.at(b.id)[0].id, bOnly);
    EXPECT_TRUE(byReport.at(quiet.id).empty());
    EXPECT_TRUE(byReport.at(9999).empty());

    // Only b's delivery is broken, but the shared read fails for a as well.
    raw().execute("UPDATE deliveries SET output_kind = 'email' WHERE id = ?;", {bOnly});
    EXPECT_EQ(thrownAppError([&] {
                  database().reports().deliveries(std::vector<std::int64_t>{a.id, b.id});
              }).message(),
              "投递记录不完整。");
}

TEST_F(ReportRepositoryTest, RetryTasksHoldUndeliveredPapersAndOutputsWhoseLatestAttemptFailed) {
    const auto p1 = addPaper("P1");
    const auto p2 = addPaper("P2");
    const auto p3 = addPaper("P3");
    const auto p4 = addPaper("P4");
    const auto p5 = addPaper("P5");

    // Report 1: one paper waiting, another delivered.
    const auto r1 = store({p2, p1});
    deliver(r1.id, OutputKind::pdf, DeliveryStatus::failed);
    deliver(r1.id, OutputKind::pdf, DeliveryStatus::succeeded); // retried successfully
    deliver(r1.id, OutputKind::printer, DeliveryStatus::failed);
    deliver(r1.id, OutputKind::markdown, DeliveryStatus::failed);
    deliver(r1.id, OutputKind::notion, DeliveryStatus::failed);
    // The latest notion attempt is running, so its earlier failure no longer counts; pdf drops out
    // the same way through its later success.
    deliver(r1.id, OutputKind::notion, DeliveryStatus::running); // in progress
    // Rows with an unknown kind or status are passed over by the retry search, unlike in
    // deliveries, where an unknown kind is an error. The lost pdf row does not bring pdf back as
    // failed.
    raw().execute(
        "INSERT INTO deliveries (report_id, output_kind, started_at, status) VALUES (?, 'email', ?, "
        "'failed'), (?, 'pdf', ?, 'lost');",
        {r1.id, nowText(), r1.id, nowText()});
    // Report 2: papers waiting, but no output failed.
    const auto r2 = store({p3});
    deliver(r2.id, OutputKind::pdf, DeliveryStatus::succeeded);
    // Report 3: an output failed, but its paper went out elsewhere.
    const auto r3 = store({p4});
    deliver(r3.id, OutputKind::pdf, DeliveryStatus::failed);
    // Report 4: the newest, waiting and failed.
    const auto r4 = store({p5, p1});
    deliver(r4.id, OutputKind::pdf, DeliveryStatus::failed);

    for (const auto id : {p1, p3, p5}) {
        setPaperState(id, PaperState::deliveryFailed);
    }
    // The true argument marks a paper as pushed. p4 keeps the deliveryFailed state but is pushed,
    // and that takes report 3 out of the tasks.
    setPaperState(p2, PaperState::delivered, true);
    setPaperState(p4, PaperState::deliveryFailed, true);

    const auto tasks = database().reports().fetchDeliveryRetryTasks(workflowID(), 20, std::nullopt);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].report.id, r4.id);
    // The ids come back in ascending order although the report lists p5 first.
    EXPECT_EQ(tasks[0].paperIDs, (std::vector<std::int64_t>{p1, p5}));
    EXPECT_EQ(tasks[0].failedKinds, std::vector<OutputKind>{OutputKind::pdf});
    EXPECT_EQ(tasks[1].report, *database().reports().report(r1.id, workflowID()));
    // p1 waits in both r1 and r4 and is listed in both tasks, while p2 was delivered and is left
    // out.
    EXPECT_EQ(tasks[1].paperIDs, std::vector<std::int64_t>{p1});
    EXPECT_EQ(tasks[1].failedKinds, (std::vector<OutputKind>{OutputKind::markdown, OutputKind::printer}));

    // An empty id list means no filter, the same as nullopt, rather than no reports.
    EXPECT_EQ(
        database().reports().fetchDeliveryRetryTasks(workflowID(), 20, std::vector<std::int64_t>{}).size(),
        2u);
    const auto only = database().reports().fetchDeliveryRetryTasks(workflowID(), 20,
                                                                   std::vector<std::int64_t>{r1.id, r2.id});
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].report.id, r1.id);
    // The limit counts candidates before they are filtered: r4 and r2 are the two newest.
    const auto limited = database().reports().fetchDeliveryRetryTasks(workflowID(), 2, std::nullopt);
    // r2 uses up the second place and is then dropped, so r1 is not reached although it qualifies.
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_EQ(limited[0].report.id, r4.id);

    EXPECT_EQ(database().reports().retryableReportID(workflowID(), p1), r4.id);
    // r2 had no failed output, so this lookup needs only a waiting paper and does not ask for a
    // failed delivery.
    EXPECT_EQ(database().reports().retryableReportID(workflowID(), p3), r2.id);
    EXPECT_EQ(database().reports().retryableReportID(workflowID(), p4), std::nullopt); // pushed
    EXPECT_EQ(database().reports().retryableReportID(workflowID(), p2), std::nullopt);
}

} // namespace
} // namespace vellicor
