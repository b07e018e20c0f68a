/*
 * Checks the recovery pass that cleans up rows left open when the application stopped in the
 * middle of its work. Each test builds such a state through the repositories, with raw SQL for
 * what they do not offer, then calls recoverInterruptedState and inspects the columns. The main
 * distinction is whether an open digest run already has a report: without one its work is queued
 * again, with one its papers are marked for another delivery. Full database dumps show when a pass
 * must leave everything untouched, including after a failure halfway.
 */
#include "StoredRecordsTestSupport.h"

#include "Domain/DailyReport.h"
#include "Domain/DeliveryRecord.h"
#include "Domain/DigestPaperJobRecord.h"
#include "Domain/LLMAttemptRecord.h"
#include "Domain/RunRecord.h"
#include "Storage/PaperRepository.h"
#include "Storage/RecoverySummary.h"
#include "Storage/ReportRepository.h"
#include "Storage/RunRepository.h"

#include <gtest/gtest.h>

namespace vellicor {
namespace {

using test::thrownAppError;

// These texts are compared for exact equality with what recovery stores, so a change of wording
// there has to be repeated here. The first two go on runs and deliveries, the last two on papers,
// depending on whether their run had a report.
constexpr const char* runMessage = "应用在运行过程中被中断，已在下次启动时恢复。";
constexpr const char* deliveryMessage = "应用在投递过程中被中断，已在下次启动时恢复。";
constexpr const char* redeliveryMessage = "上一次投递在处理中断，已标记为待补发。";
constexpr const char* requeueMessage = "上一次运行在处理中断，已自动重新入队。";

class RunRepositoryRecoveryTest : public test::StoredRecordsTest {
protected:
    // Reads one column as stored, without the repository's decoding; SQL NULL arrives as nullopt.
    // Table and column names are joined into the text because SQL parameters can bind only values,
    // while the id is bound.
    std::optional<std::string> value(const std::string& table, const std::string& column, std::int64_t id) {
        return text(raw(), "SELECT " + column + " FROM " + table + " WHERE id = ?;", {id});
    }

    // Files an attempt under the job's own run and paper. It starts out running, so it counts as
    // interrupted unless the test finishes it.
    std::int64_t attempt(const DigestPaperJobRecord& job) {
        return database().runs().insertLLMAttempt(job.id, job.runID, workflowID(), job.paperID,
                                                  LLMAttemptPhase::analyze, AnalysisInputMode::abstract,
                                                  std::nullopt, "p", "m", 0, std::nullopt, 0);
    }
};

// A finished run and a queued paper give recovery nothing to do, so the counts are zero and the
// dump stays identical.
TEST_F(RunRepositoryRecoveryTest, NothingOpenMeansNothingWritten) {
    addPaper("A");
    const auto run = database().runs().startRun(RunKind::fetch, workflowID(), std::nullopt, std::nullopt);
    database().runs().finishRun(run, RunStatus::succeeded, "{}", std::nullopt);
    const auto before = dump(raw());
    EXPECT_EQ(database().runs().recoverInterruptedState(), (RecoverySummary{0, 0, 0}));
    EXPECT_EQ(dump(raw()), before);
}

// Puts every case into one database, so that a rule for one run which wrongly reached another
// run's rows would show up.
TEST_F(RunRepositoryRecoveryTest, EveryInterruptedRowReachesItsEndStateInOneGo) {
    // Digest run A stopped during analysis (no report yet).
    const auto pa1 = addPaper("PA1");
    const auto pa2 = addPaper("PA2");
    const auto pa3 = addPaper("PA3");
    const auto pa4 = addPaper("PA4");
    const auto runA = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    const auto jobsA = database().runs().createDigestPaperJobs(runA, workflowID(), {pa1, pa2, pa3, pa4});
    database().runs().markDigestPaperJobRunning(jobsA[0].id);
    database().runs().markDigestPaperJobRunning(jobsA[2].id);
    database().runs().finishDigestPaperJobFailure(jobsA[3].id, "失败");
    // Leaves run A with one running, one queued, one succeeded and one failed job, so open and
    // finished states can be told apart below.
    raw().execute("UPDATE digest_paper_jobs SET status = 'succeeded' WHERE id = ?;", {jobsA[2].id});
    const auto openAttempt = attempt(jobsA[0]);
    const auto closedAttempt = attempt(jobsA[2]);
    database().runs().finishLLMAttempt(closedAttempt, clock().now(), clock().now(),
                                       LLMAttemptStatus::succeeded, 200, std::nullopt, false, 10,
                                       std::nullopt, std::nullopt);
    // Only pa1 and pa2 are marked as analysing. pa3 stays as it was added, which later shows that
    // papers outside that state receive no message.
    database().papers().markPapersState({pa1, pa2}, PaperState::analyzing, std::nullopt);

    // Digest run B stopped while delivering its stored report.
    const auto pb1 = addPaper("PB1");
    const auto pb2 = addPaper("PB2");
    const auto pb3 = addPaper("PB3");
    const auto runB = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    const auto jobsB = database().runs().createDigestPaperJobs(runB, workflowID(), {pb1});
    database().runs().markDigestPaperJobRunning(jobsB[0].id);
    // The report lists three papers while run B has a job only for pb1. That pb2 is still changed
    // below shows that recovery finds the papers through the report and not through the jobs.
    const auto reportB = database().reports().createReport(builtReport({pb1, pb2, pb3}), workflowID());
    // This link is what separates run B from run A; without it pb1 would be treated as interrupted
    // analysis.
    database().runs().updateRunReportID(runB, reportB.id);
    database().papers().markPapersState({pb1}, PaperState::analyzing, std::nullopt);
    database().papers().markPapersState({pb2}, PaperState::analysisFailed, "旧错误");
    setPaperState(pb3, PaperState::delivered, true);
    const auto openDelivery = database().reports().startDelivery(reportB.id, OutputKind::pdf);
    const auto doneDelivery = database().reports().startDelivery(reportB.id, OutputKind::markdown);
    database().reports().finishDelivery(doneDelivery, DeliveryStatus::succeeded, std::nullopt, std::nullopt);

    // A fetch that already carried a message, an earlier interrupted delivery
    // run whose paper still waits, and a delivered paper left analysing.
    const auto runC = database().runs().startRun(RunKind::fetch, workflowID(), std::nullopt, std::nullopt);
    raw().execute("UPDATE runs SET error_message = '已有错误' WHERE id = ?;", {runC});
    const auto p0 = addPaper("P0");
    const auto runD = database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    const auto reportD = database().reports().createReport(builtReport({p0}), workflowID());
    database().runs().updateRunReportID(runD, reportD.id);
    database().runs().finishRun(runD, RunStatus::interrupted, std::nullopt, "早先中断");
    database().papers().markPapersState({p0}, PaperState::analyzing, std::nullopt);
    const auto pz = addPaper("PZ");
    setPaperState(pz, PaperState::analyzing, true);

    // Moves the clock away from all earlier timestamps, so a column equal to now can only have
    // been written by the recovery pass.
    clock().advance(std::chrono::hours(8));
    const auto now = nowText();
    const auto summary = database().runs().recoverInterruptedState();
    // The 3 covers runs A, B and C, since D was already closed as interrupted, and the 1 is the
    // open PDF delivery.
    EXPECT_EQ(summary, (RecoverySummary{3, 1, 4}));

    for (const auto run : {runA, runB, runC}) {
        SCOPED_TRACE(run);
        EXPECT_EQ(value("runs", "status", run), "interrupted");
        EXPECT_EQ(value("runs", "finished_at", run), now);
    }
    // The standard text only fills an empty message. Run C keeps the one it had, and run D is not
    // touched at all.
    EXPECT_EQ(value("runs", "error_message", runA), runMessage);
    EXPECT_EQ(value("runs", "error_message", runC), "已有错误");
    EXPECT_EQ(value("runs", "error_message", runD), "早先中断");

    EXPECT_EQ(value("deliveries", "status", openDelivery), "failed");
    EXPECT_EQ(value("deliveries", "error_message", openDelivery), deliveryMessage);
    EXPECT_EQ(value("deliveries", "finished_at", openDelivery), now);
    EXPECT_EQ(value("deliveries", "status", doneDelivery), "succeeded");

    const auto statuses = [&](std::int64_t run) {
        std::vector<std::string> result;
        for (const auto& job : database().runs().digestPaperJobs(run)) {
            result.push_back(std::string(enumText(job.status)));
        }
        return result;
    };
    // Only the running job goes back to queued; succeeded and failed jobs keep their outcome. The
    // job that was already queued is rewritten too, as its new updated_at shows.
    EXPECT_EQ(statuses(runA), (std::vector<std::string>{"queued", "queued", "succeeded", "failed"}));
    EXPECT_EQ(value("digest_paper_jobs", "updated_at", jobsA[1].id), now);
    // With a report in place the analysis is not repeated, so this job is left as it was, even
    // though its run is now interrupted.
    EXPECT_EQ(statuses(runB), std::vector<std::string>{"running"});

    EXPECT_EQ(value("llm_attempts", "status", openAttempt), "failed");
    EXPECT_EQ(value("llm_attempts", "finished_at", openAttempt), now);
    EXPECT_EQ(value("llm_attempts", "status", closedAttempt), "succeeded");

    for (const auto paper : {pa1, pa2}) {
        EXPECT_EQ(paperState(paper), PaperState::queued);
        EXPECT_EQ(value("papers", "last_error", paper), requeueMessage);
    }
    EXPECT_EQ(paperState(pa3), PaperState::queued);
    EXPECT_EQ(value("papers", "last_error", pa3), std::nullopt);
    // pb1 was analysing and pb2 had failed analysis, but both end the same way, and the old error
    // of pb2 is replaced. pb3 is in the same report and keeps its delivered state.
    for (const auto paper : {pb1, pb2}) {
        EXPECT_EQ(paperState(paper), PaperState::deliveryFailed);
        EXPECT_EQ(value("papers", "last_error", paper), redeliveryMessage);
        EXPECT_EQ(value("papers", "updated_at", paper), now);
    }
    EXPECT_EQ(paperState(pb3), PaperState::delivered);
    EXPECT_EQ(paperState(p0), PaperState::analyzing); // waits for its own re-delivery
    EXPECT_EQ(paperState(pz), PaperState::analyzing);

    // What recovery left is stable: a second pass changes nothing.
    const auto after = dump(raw());
    clock().advance(std::chrono::hours(1));
    // The last count is 1 although the dump does not change, so it must not be read as a number of
    // rows written.
    EXPECT_EQ(database().runs().recoverInterruptedState(), (RecoverySummary{0, 0, 1}));
    EXPECT_EQ(dump(raw()), after);
}

TEST_F(RunRepositoryRecoveryTest, AnOpenDeliveryAloneClosesOnlyTheDelivery) {
    const auto paper = addPaper("A");
    const auto report = database().reports().createReport(builtReport({paper}), workflowID());
    const auto delivery = database().reports().startDelivery(report.id, OutputKind::notion);
    // Finishing first stores an error message; the raw update then reopens the row with that
    // message still in it.
    database().reports().finishDelivery(delivery, DeliveryStatus::failed, std::nullopt, "先前的错误");
    raw().execute("UPDATE deliveries SET status = 'running';");
    EXPECT_EQ(database().runs().recoverInterruptedState(), (RecoverySummary{0, 1, 0}));
    EXPECT_EQ(value("deliveries", "error_message", delivery), "先前的错误");
    // No run is open here, so closing the delivery does not carry over to the paper of its report.
    EXPECT_EQ(paperState(paper), PaperState::queued);
}

TEST_F(RunRepositoryRecoveryTest, AFailingStepLeavesTheDatabaseAsItWas) {
    const auto paper = addPaper("A");
    database().runs().startRun(RunKind::digest, workflowID(), std::nullopt, std::nullopt);
    database().papers().markPapersState({paper}, PaperState::analyzing, std::nullopt);
    // Created after the paper was marked, because it would refuse that update too. SQLite fires it
    // for each updated row, so it takes effect only if recovery really tries to requeue this
    // paper, which has no job in the run. ABORT undoes just the failing statement; earlier writes
    // disappear only if recovery wraps all its steps in one transaction.
    raw().execute("CREATE TRIGGER refuse_requeue BEFORE UPDATE OF state ON papers BEGIN SELECT RAISE(ABORT, "
                  "'refused'); END;");
    const auto before = dump(raw());
    const auto error = thrownAppError([&] { database().runs().recoverInterruptedState(); });
    EXPECT_EQ(error.kind(), AppError::Kind::database);
    EXPECT_EQ(dump(raw()), before);
}

} // namespace
} // namespace vellicor
