// The delivery retry run: reports whose outputs failed, delivered again.
#include "DigestTestSupport.h"

#include "Domain/BuiltReport.h"
#include "Domain/DeliveryRetrySummary.h"
#include "Domain/DeliveryStatus.h"
#include "Domain/DigestSummary.h"
#include "Domain/PaperAnalysisResult.h"
#include "Domain/PaperRecord.h"
#include "Domain/ReportStructure.h"
#include "Reports/ReportBuilder.h"
#include "Storage/PaperRepository.h"
#include "Storage/RecoverySummary.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"
#include "Support/Fixtures.h"

#include "ReportPDFWarmUp.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// GoogleTest takes ownership of the environment, so the bare new needs no delete. The variable
// exists to make the registration run during static initialization, before the tests start.
const auto* const deliveryRetryWarmUp = ::testing::AddGlobalTestEnvironment(new test::ReportPDFWarmUp);

// The tests here share one pattern: leave reports with undelivered outputs behind, change what the
// outputs meet, call retryFailedDeliveries, then compare the returned summary with the delivery
// rows, run rows, paper states and files. Read against the set-ups, the five summary numbers are
// reports taken up, reports fully settled, deliveries tried, deliveries succeeded and deliveries
// failed.
class DeliveryRetryRunTest : public test::DigestRunTest {
protected:
    // A digest whose every listed output fails: the folders' places are
    // taken by files, Notion knows no such data source, lp refuses.
    void digestWithFailingOutputs(const std::vector<OutputConfig>& outputs, int papers = 2) {
        // Both folder places are blocked and Notion and lp are broken whatever outputs were
        // passed, so a test may list any mix of kinds and still have each of them fail.
        writeFile("out/pdf", "not a folder");
        writeFile("out/md", "not a folder");
        notion().setDataSource(test::FakeNotionAPI::dataSourceID,
                               {404, test::readFixture("notion/error_404_object_not_found.json")});
        failPrinter("lp: printer is out of paper");
        configure({modelProfile("a1")}, outputs);
        addPapers(papers);
        const auto summary = engine().generateDailyReport(workflowID());
        // A failed ASSERT leaves this helper alone, not the calling test, which would carry on
        // with its own checks.
        ASSERT_EQ(summary.failedOutputs, static_cast<std::int64_t>(outputs.size()));
    }
    // The printer is deliberately not repaired here: a test that wants it working must replace
    // tools/lp itself, and a test that wants one output to fail again simply leaves it.
    void repairOutputs() {
        std::filesystem::remove(sandbox() / "out/pdf");
        std::filesystem::remove(sandbox() / "out/md");
        notion().setDataSource(test::FakeNotionAPI::dataSourceID,
                               {200, test::readFixture("notion/data_source_retrieve.json")});
    }
};

TEST_F(DeliveryRetryRunTest, EveryKindOfFailedOutputIsDeliveredAgain) {
    digestWithFailingOutputs({folderOutput(OutputKind::pdf, pdfFolder()),
                              folderOutput(OutputKind::markdown, markdownFolder()), notionOutput(),
                              printerOutput()});
    repairOutputs();
    // The script is written under another name, made executable and then renamed, so tools/lp is
    // replaced in one step and is never half written or not executable.
    const auto lp = writeFile("tools/lp-ok", "#!/bin/sh\necho 'request id is Office_Laser-2 (1 file(s))'\n");
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    std::filesystem::rename(lp, sandbox() / "tools/lp");

    const DeliveryRetrySummary summary = engine().retryFailedDeliveries(workflowID(), std::nullopt);

    // One report, settled, with four deliveries tried and four succeeded.
    EXPECT_EQ(summary, (DeliveryRetrySummary{1, 1, 4, 4, 0}));
    const auto rows = deliveryRows();
    // Four rows come from the failing digest and four from the retry, which adds rows rather than
    // rewriting the old ones. The assertion also guards the begin() + 4 below.
    ASSERT_EQ(rows.size(), 8u);
    // Retried in the order of the kinds' stored texts.
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.end()),
              (std::vector<std::string>{"markdown succeeded <null>", "notion succeeded <null>",
                                        "pdf succeeded <null>", "printer succeeded <null>"}));
    EXPECT_EQ(runRows().back(), "deliver succeeded <null> " + encodeJSON(summary));
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered"}));
    // Must stop the test on failure, because the next line indexes the first file name.
    ASSERT_EQ(filesIn(pdfFolder()).size(), 1u);
    // The digest's PDF failed, so the stored path has to come from the retry.
    EXPECT_EQ(text("SELECT pdf_path FROM reports;"), (pdfFolder() / filesIn(pdfFolder())[0]).string());
    EXPECT_EQ(filesIn(markdownFolder()).size(), 1u);
    // The digest's own attempt met the 404 on the data source and left no page behind; the single
    // POST belongs to the retry.
    EXPECT_EQ(notion().requestsTo("POST", "pages").size(), 1u);
}

TEST_F(DeliveryRetryRunTest, OneOfTwoOutputsFailingAgainKeepsThePapersWaiting) {
    digestWithFailingOutputs({folderOutput(OutputKind::pdf, pdfFolder()), printerOutput()});
    // The folder is free again but lp still refuses, which gives one success and one failure for
    // the same report.
    repairOutputs();

    // An empty list of report ids is treated like std::nullopt: the failed report is still found
    // and retried, rather than nothing being selected.
    const DeliveryRetrySummary summary =
        engine().retryFailedDeliveries(workflowID(), std::vector<std::int64_t>{});

    // One report taken up and none settled, since one of its two deliveries failed again.
    EXPECT_EQ(summary, (DeliveryRetrySummary{1, 0, 2, 1, 1}));
    const auto paperError = text("SELECT DISTINCT last_error FROM papers;").value_or("");
    EXPECT_TRUE(paperError.starts_with("打印机：")) << paperError;
    // A full-width semicolon would point to a second message. The PDF has succeeded by now, so the
    // printer's message must stand alone.
    EXPECT_EQ(paperError.find("；"), std::string::npos);
    const auto title = text("SELECT title FROM reports;").value_or("");
    // The run's error is the report's title, a full-width colon and the same text the papers
    // carry, followed by the summary as JSON.
    EXPECT_EQ(runRows().back(), "deliver failed " + title + "：" + paperError + " " + encodeJSON(summary));
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivery_failed", "W2 delivery_failed"}));
    // The PDF is written and kept although the printer failed after the same retry began; one
    // output's failure does not undo another's success.
    EXPECT_EQ(filesIn(pdfFolder()).size(), 1u);
}

TEST_F(DeliveryRetryRunTest, OutputSwitchedOffSinceSettlesThePapersWithoutADelivery) {
    digestWithFailingOutputs({folderOutput(OutputKind::markdown, markdownFolder()), notionOutput()});
    // Both kinds that failed are now off, and PDF, which this report was never sent to, is on. The
    // retry must not treat a newly enabled output as a failed one. The PDF folder is still blocked
    // by a file, so an attempt would show up as a failure.
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder(), false),
                                     notionOutput(false), folderOutput(OutputKind::pdf, pdfFolder())});

    const DeliveryRetrySummary summary = engine().retryFailedDeliveries(workflowID(), std::nullopt);

    // The report counts as settled with zero deliveries, because none of its failed outputs is
    // enabled any more.
    EXPECT_EQ(summary, (DeliveryRetrySummary{1, 1, 0, 0, 0}));
    // These are the digest's two failed rows; the retry added none.
    EXPECT_EQ(deliveryRows().size(), 2u);
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivered"}));
}

TEST_F(DeliveryRetryRunTest, AtMostTwentyReportsAreRetriedNewestFirst) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder())});
    const auto papers = addPapers(25);
    const ReportBuilder builder;
    for (const auto id : papers) {
        const auto paper = database().papers().paper(id, workflowID());
        PaperAnalysisResult analysis;
        analysis.paperId = std::to_string(id);
        // A day between reports gives them distinct, rising creation times, so newest first has
        // one possible order: the report of papers[24] leads and that of papers[0] comes last.
        clock().advance(std::chrono::hours(24));
        const auto report = database().reports().createReport(
            builder.buildReport({*paper}, {analysis}, "工作流", ReportStructure::originalAbstractOnly(),
                                ReportStructure::fullTextDefault(), clock().now()),
            workflowID());
        // These three writes build by hand what a failed digest leaves: a delivery row started and
        // closed as failed, and the paper put in delivery_failed with its error.
        const auto delivery = database().reports().startDelivery(report.id, OutputKind::markdown);
        database().reports().finishDelivery(delivery, DeliveryStatus::failed, std::nullopt, "磁盘已满");
        database().papers().markPapersState({id}, PaperState::deliveryFailed, "Markdown：磁盘已满");
    }

    EXPECT_EQ(engine().retryFailedDeliveries(workflowID(), std::nullopt),
              (DeliveryRetrySummary{20, 20, 20, 20, 0}));
    // 25 reports less the 20 of one run leave 5, the reports of papers[0] to papers[4]; hence the
    // highest waiting id is papers[4].
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers WHERE state = 'delivery_failed';"), 5);
    // The five oldest wait for the next run.
    EXPECT_EQ(count("SELECT MAX(id) FROM papers WHERE state = 'delivery_failed';"), papers[4]);
    EXPECT_EQ(engine().retryFailedDeliveries(workflowID(), std::nullopt),
              (DeliveryRetrySummary{5, 5, 5, 5, 0}));
    // 20 files from the first retry and 5 from the second, none overwriting another.
    EXPECT_EQ(filesIn(markdownFolder()).size(), 25u);
}

TEST_F(DeliveryRetryRunTest, ReportLinkedToAStoppedDigestWithoutDeliveriesIsDeliveredToEveryEnabledOutput) {
    configure({modelProfile("a1")}, {folderOutput(OutputKind::markdown, markdownFolder()),
                                     folderOutput(OutputKind::pdf, pdfFolder())});
    const auto papers = addPapers(2);
    const ReportBuilder builder;
    std::vector<std::int64_t> reportIDs;
    for (const auto id : papers) {
        PaperAnalysisResult analysis;
        analysis.paperId = std::to_string(id);
        reportIDs.push_back(
            database()
                .reports()
                .createReport(builder.buildReport({*database().papers().paper(id, workflowID())}, {analysis},
                                                  "工作流", ReportStructure::originalAbstractOnly(),
                                                  ReportStructure::fullTextDefault(), clock().now()),
                              workflowID())
                .id);
    }
    // The first report's run linked it and stopped; no run links the second.
    const auto runID = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    // The link from run to report is all that ties the first report to a digest; neither report
    // has a delivery row.
    database().runs().updateRunReportID(runID, reportIDs[0]);
    database().papers().markPapersState(papers, PaperState::analyzing, std::nullopt);
    database().runs().recoverInterruptedState();
    // The second paper is put in the failed state explicitly, so it is the missing run link, not
    // its state, that keeps its report out of the retry.
    database().papers().markPapersState({papers[1]}, PaperState::deliveryFailed, "上一次投递在处理中断");

    const DeliveryRetrySummary summary = engine().retryFailedDeliveries(workflowID(), std::nullopt);

    // One report and two deliveries: with no failed rows to repeat, both enabled outputs are
    // served. The second report is not counted at all.
    EXPECT_EQ(summary, (DeliveryRetrySummary{1, 1, 2, 2, 0}));
    EXPECT_EQ(paperStates(), (std::vector<std::string>{"W1 delivered", "W2 delivery_failed"}));
    EXPECT_EQ(filesIn(markdownFolder()).size(), 1u);
    EXPECT_EQ(filesIn(pdfFolder()).size(), 1u);
}

TEST_F(DeliveryRetryRunTest, NothingToRetryEndsSucceededWithZeros) {
    // No papers or reports were added, yet the run is still recorded, as succeeded and with a
    // summary of zeros.
    EXPECT_EQ(engine().retryFailedDeliveries(workflowID(), std::nullopt), DeliveryRetrySummary{});
    EXPECT_EQ(runRows(),
              std::vector<std::string>{"deliver succeeded <null> " + encodeJSON(DeliveryRetrySummary{})});
}

} // namespace
} // namespace vellicor
