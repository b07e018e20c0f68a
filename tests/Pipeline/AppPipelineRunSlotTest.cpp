/*
 * Checks the pipeline's single run slot through its public calls and the rows a run leaves in the
 * database. A fetch claims the slot, writes its run row, does its work, finishes the row and frees
 * the slot; the tests make a different step fail and look at what remains. SQLite triggers provoke
 * the storage failures, and a fake OpenAlex answers or holds back the requests. In these cases the
 * slot ends up free whatever step failed, while the run row depends on how far the run got.
 */
#include "PipelineTestSupport.h"

#include "Domain/AppSettings.h"
#include "Storage/PaperRepository.h"
#include "Storage/SettingsRepository.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace vellicor {
namespace {

using test::FakeOpenAlex;
using test::thrownAppError;

class AppPipelineRunSlotTest : public test::PipelineTest {};

TEST_F(AppPipelineRunSlotTest, SecondRunIsRefusedWithTheLabelOfTheHolder) {
    struct Row {
        RunKind holder;
        const char* message;
    };
    const std::array rows = {
        Row{RunKind::fetch, "已有抓取任务在运行，请等待其完成后再试。"},
        Row{RunKind::trackingImport, "已有主动追踪入库任务在运行，请等待其完成后再试。"},
        Row{RunKind::digest, "已有摘要任务在运行，请等待其完成后再试。"},
        Row{RunKind::deliver, "已有投递任务在运行，请等待其完成后再试。"},
    };
    const std::string other = createWorkflow("其他工作流");
    // The rows share one pipeline, so a row can claim the slot only because the row before it gave
    // the slot back.
    for (const auto& row : rows) {
        SCOPED_TRACE(enumText(row.holder));
        pipeline().beginExclusiveRun(row.holder);

        // Any kind, any workflow: the label is the holder's, not the requested kind's.
        const AppError refused = thrownAppError([&] { pipeline().fetchNewPapers(other); });
        EXPECT_EQ(refused.kind(), AppError::Kind::busy);
        EXPECT_EQ(refused.message(), row.message);
        // Claiming the slot directly is refused in the same way as a fetch. In the digest row the
        // requested kind equals the holder's, so the slot is not re-entrant either.
        EXPECT_EQ(thrownAppError([&] { pipeline().beginExclusiveRun(RunKind::digest); }).message(),
                  row.message);

        // Freeing with another kind leaves the slot with its holder.
        pipeline().endExclusiveRun(row.holder == RunKind::deliver ? RunKind::fetch : RunKind::deliver);
        // The kind passed above differs from the holder in every row: fetch for deliver, deliver
        // for the other three. Such a mismatched call must change nothing and does not throw.
        EXPECT_EQ(pipeline().activeRunKind(), row.holder);
        pipeline().endExclusiveRun(row.holder);
        EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
    }
    // Neither a refused fetch nor a slot claimed by hand writes a run row; the row belongs to a
    // fetch that got the slot.
    EXPECT_TRUE(runRows().empty());
}

// Freezes a fetch in the middle of its first request, so the checks run while the slot is
// certainly taken and do not depend on timing.
TEST_F(AppPipelineRunSlotTest, RunInProgressRefusesRunsButNotTheRedownload) {
    insertSource(journalSource("journal", test::scieISSN));
    openAlex().answerISSN(test::scieISSN, {FakeOpenAlex::page({FakeOpenAlex::work("W1", std::nullopt)})});
    // Loads the settings, changes one field and saves the whole object, so the other values stay
    // as they were.
    AppSettings settings = database().settings().loadAppSettings();
    settings.unpaywallEmail = "reader@example.org";
    database().settings().saveAppSettings(settings);
    // A paper without DOI resolves without any request.
    FetchedPaper undated;
    undated.openAlexID = "https://openalex.org/W900";
    undated.issn = test::scieISSN;
    undated.citation.title = "No DOI";
    undated.abstract = "An abstract";
    undated.citation.url = "https://example.org/W900";
    database().papers().upsertFetchedPapers({undated}, workflowID(), false);
    const auto paperID = database().papers().fetchPendingPapers(workflowID(), 10).front().id;

    // Must come before the thread starts; otherwise the fetch could finish before the checks below
    // see it running.
    openAlex().holdRequests();
    // Declared before the thread, so it outlives it: on an early exit the jthread joins first and
    // the lambda's reference stays valid.
    FetchSummary summary;
    std::jthread fetch([&] { summary = pipeline().fetchNewPapers(workflowID()); });
    // Once a request has arrived the fetch is past claiming the slot, which makes the next check
    // free of a race.
    openAlex().waitForRequests(1);

    EXPECT_EQ(pipeline().activeRunKind(), RunKind::fetch);
    // Another workflow is refused too, since the slot belongs to the pipeline and not to a
    // workflow.
    EXPECT_EQ(thrownAppError([&] { pipeline().fetchNewPapers(createWorkflow("其他")); }).message(),
              "已有抓取任务在运行，请等待其完成后再试。");
    // Runs on the test's own thread while the fake still holds requests, so a path that needed
    // OpenAlex here would block.
    const auto redownloaded = pipeline().redownloadFullTextForPaper(workflowID(), paperID, true);
    EXPECT_EQ(redownloaded.status, FullTextStatus::noDOI);

    openAlex().releaseRequests();
    // The summary is written by the other thread; joining first makes it safe to read.
    fetch.join();
    // W1 is the one new paper. The paper stored by hand before the run is not counted.
    EXPECT_EQ(summary.insertedCount, 1);
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
    // One row for the held fetch; the refused fetch and the redownload added none.
    ASSERT_EQ(count("SELECT COUNT(*) FROM runs;"), 1);
}

// Both failures strike after the slot is claimed or checked but before a run row exists, so there
// is nothing to mark as failed and the error reaches the caller alone.
TEST_F(AppPipelineRunSlotTest, FailureBeforeTheRunRowFreesTheSlotAndWritesNothing) {
    // An unknown workflow could have no row at all (its rows reference the workflow).
    const AppError unknown = thrownAppError([&] { pipeline().fetchNewPapers("no-such-workflow"); });
    EXPECT_EQ(unknown, AppError::database("找不到指定工作流。"));
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);

    // RAISE(ABORT) makes the insert itself fail, and its text becomes part of the database error
    // checked below.
    raw().execute(
        "CREATE TRIGGER refuse_runs BEFORE INSERT ON runs BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    const AppError refused = thrownAppError([&] { pipeline().fetchNewPapers(workflowID()); });
    EXPECT_EQ(refused.kind(), AppError::Kind::database);
    EXPECT_NE(refused.message().find("disk full"), std::string::npos);
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
    EXPECT_TRUE(runRows().empty());

    raw().execute("DROP TRIGGER refuse_runs;");
    // With the trigger gone the same call works again. This test inserts no source, so the summary
    // is empty, yet a run row is still written.
    EXPECT_EQ(pipeline().fetchNewPapers(workflowID()), FetchSummary::empty());
    EXPECT_EQ(runRows().size(), 1u);
}

// Here the run row exists when storing the first paper fails, so the failure must be written to
// that row as well as thrown.
TEST_F(AppPipelineRunSlotTest, FailureAfterTheRunRowRecordsItAndFreesTheSlot) {
    insertSource(journalSource("journal", test::scieISSN));
    openAlex().answerISSN(test::scieISSN, {FakeOpenAlex::page({FakeOpenAlex::work("W1", std::nullopt)})});
    raw().execute(
        "CREATE TRIGGER refuse_papers BEFORE INSERT ON papers BEGIN SELECT RAISE(ABORT, 'no room'); END;");

    const AppError failed = thrownAppError([&] { pipeline().fetchNewPapers(workflowID()); });
    EXPECT_NE(failed.message().find("no room"), std::string::npos);
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
    // The row holds the very message the caller received, not a shortened or reworded one.
    EXPECT_EQ(runRows(), std::vector<std::string>{"fetch failed " + failed.message() + " <null>"});
    // A failed run counts as finished and gets its end time; the null in the row text above is
    // another column.
    EXPECT_NE(text("SELECT finished_at FROM runs;"), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers;"), 0);

    raw().execute("DROP TRIGGER refuse_papers;");
    // The repeated fetch inserts W1 as new, so the failed run left no trace that would make it
    // look known.
    EXPECT_EQ(pipeline().fetchNewPapers(workflowID()).insertedCount, 1);
}

TEST_F(AppPipelineRunSlotTest, FailingFinishIsRecordedAsTheRunsFailure) {
    insertSource(journalSource("journal", test::scieISSN));
    openAlex().answerISSN(test::scieISSN, {FakeOpenAlex::page({FakeOpenAlex::work("W1", std::nullopt)})});
    // The WHEN clause blocks only the change to succeeded. The later update to failed passes,
    // which lets the run record why its finish was refused.
    raw().execute("CREATE TRIGGER refuse_success BEFORE UPDATE ON runs WHEN NEW.status = 'succeeded' "
                  "BEGIN SELECT RAISE(ABORT, 'finish refused'); END;");

    const AppError failed = thrownAppError([&] { pipeline().fetchNewPapers(workflowID()); });
    EXPECT_NE(failed.message().find("finish refused"), std::string::npos);
    EXPECT_EQ(runRows(), std::vector<std::string>{"fetch failed " + failed.message() + " <null>"});
    // The works were stored before the finish failed, and stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM papers;"), 1);
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
}

// Two triggers fail in turn: the paper insert breaks the run, then the update that should record
// this is refused too. The caller must see the first error, as the second would hide the cause.
TEST_F(AppPipelineRunSlotTest, FailureOfTheFailureRecordKeepsTheFirstError) {
    insertSource(journalSource("journal", test::scieISSN));
    openAlex().answerISSN(test::scieISSN, {FakeOpenAlex::page({FakeOpenAlex::work("W1", std::nullopt)})});
    raw().execute(
        "CREATE TRIGGER refuse_papers BEFORE INSERT ON papers BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    raw().execute(
        "CREATE TRIGGER refuse_finish BEFORE UPDATE ON runs BEGIN SELECT RAISE(ABORT, 'locked'); END;");

    const AppError failed = thrownAppError([&] { pipeline().fetchNewPapers(workflowID()); });
    // Contains the text of the papers trigger, although the runs trigger raised its own error
    // later.
    EXPECT_NE(failed.message().find("no room"), std::string::npos);
    // Left "running" for the start-up recovery; the slot is free all the same.
    EXPECT_EQ(runRows(), std::vector<std::string>{"fetch running <null> <null>"});
    EXPECT_EQ(pipeline().activeRunKind(), std::nullopt);
}

} // namespace
} // namespace vellicor
