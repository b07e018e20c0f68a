/*
 * Runs the launch work of the app model and records, through replaced hooks, what it starts. The
 * order of the records matters: the scheduler first, then the topic tracking, then one prefetch
 * per workflow. The tests prepare the database before the launch, because recovery, the settings
 * and the workflow list are all read from it. They cover overlapping launches, the recovery
 * banner, the email that prefetch requires, and a storage failure.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Domain/FetchedPaper.h"
#include "Domain/RunRecord.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/SettingsRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::AppModelTest;
using test::awaitTask;

// Records what the launch started, in order.
class ContentBootstrapTest : public AppModelTest {
protected:
    void SetUp() override {
        m_model = makeModel();
        auto& hooks = m_model->contentBootstrap().hooks();
        // The record is one line of words: when to run, which policy, and whether the
        // configuration was already loaded at that moment. The last word turns the order of
        // loading and starting into something the tests can compare.
        hooks.startScheduler = [this](bool runImmediately, SchedulerService::ImmediateRunPolicy policy) {
            m_started.push_back(
                std::string("scheduler ") + (runImmediately ? "now" : "later") +
                (policy == SchedulerService::ImmediateRunPolicy::mostRecentDueOnly ? " latest" : " all") +
                (m_model->loadedData().state().loadedConfiguration ? " loaded" : " empty"));
        };
        hooks.startTopicTrackingSync = [this] { m_started.push_back("tracking"); };
        hooks.scheduleBackgroundFullTextPrefetch = [this](const std::string& workflowID,
                                                          const std::vector<std::string>& ids) {
            // The suffix appears only when IDs are passed, so the plain \"prefetch\" entries
            // expected below also prove that the launch passes an empty list.
            m_started.push_back("prefetch " + workflowID + (ids.empty() ? "" : " with ids"));
        };
    }

    AppDatabase& database() { return *m_model->services().database; }

    // Leaves the database as a crash during a digest would: a run that was started and never
    // finished, and papers stuck in analysis. The distinct OpenAlex IDs W0, W1 and so on keep the
    // upserts from merging into one paper. The final update has no WHERE, so it moves every paper
    // in the database. With zero papers only the open run remains.
    void interruptAnalysis(int papers) {
        const auto workflowID = database().workflows().listWorkflows().front().id;
        database().runs().startRun(RunKind::digest, workflowID, std::nullopt, std::nullopt);
        for (int index = 0; index < papers; ++index) {
            FetchedPaper paper;
            paper.openAlexID = "W" + std::to_string(index);
            paper.citation.title = "Title";
            paper.issn = "1234-5678";
            database().papers().upsertFetchedPapers({paper}, workflowID, false);
        }
        database().withConnection(
            [](SQLiteDatabase& connection) { connection.execute("UPDATE papers SET state = 'analyzing';"); });
    }

    std::unique_ptr<AppModel> m_model;
    std::vector<std::string> m_started;
};

// Starts three launches before awaiting any, and two more after they are done. The second is
// awaited first: the bootstrapping flag is already down when it returns, so it waited for the
// running launch instead of returning early. The last call asks for an immediate run, yet no
// \"scheduler now\" is recorded, because finished work is not repeated.
TEST_F(ContentBootstrapTest, TwoConcurrentLaunchesRunTheWorkOnceInOrder) {
    interruptAnalysis(1);
    auto first = m_model->contentBootstrap().bootstrap();
    auto second = m_model->contentBootstrap().bootstrap();
    auto runNow = m_model->contentBootstrap().finishContentBootstrapIfNeeded(false);
    awaitTask(std::move(second));
    EXPECT_FALSE(m_model->startup().state().isBootstrappingApp);
    awaitTask(std::move(runNow));
    awaitTask(std::move(first));
    awaitTask(m_model->contentBootstrap().bootstrap());
    awaitTask(m_model->contentBootstrap().finishContentBootstrapIfNeeded(true));

    EXPECT_EQ(m_started, (std::vector<std::string>{"scheduler later latest loaded", "tracking"}));
    EXPECT_TRUE(m_model->startup().state().didBootstrap);
    EXPECT_TRUE(m_model->startup().state().didFinishContentBootstrap);
    // The one paper that interruptAnalysis(1) left in analysis is counted once, although several
    // launches overlapped.
    EXPECT_EQ(m_model->messages().state().globalStatusMessage, "已恢复上次中断的任务：重新入队 1 篇论文。");
    // The lookup is given a time one hour ahead of the clock. If it took that time over instead of
    // returning the date already stored, the two sides would differ by the hour.
    EXPECT_EQ(m_model->applicationSettings().state().localExecutionStartedAt,
              database().settings().localExecutionStartDate(m_clock.now() + std::chrono::hours(1)));
}

TEST_F(ContentBootstrapTest, TheRecoveryBannerCountsRequeuedPapersWhenAnythingWasOpen) {
    struct Case {
        const char* name;
        bool runOpen;
        int papers;
        std::optional<std::string> banner;
    };
    // An open run is enough for the banner, even when the count is 0. Only with nothing
    // interrupted does it stay away.
    const std::array cases{
        Case{"nothing open", false, 0, std::nullopt},
        Case{"a run open, no paper", true, 0, "已恢复上次中断的任务：重新入队 0 篇论文。"},
        Case{"two papers in analysis", true, 2, "已恢复上次中断的任务：重新入队 2 篇论文。"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Replaces the model from SetUp, so the recording hooks are not installed here. Only the
        // messages are checked.
        m_model = makeModel();
        if (row.runOpen) {
            interruptAnalysis(row.papers);
        }
        awaitTask(m_model->contentBootstrap().finishContentBootstrapIfNeeded(false));
        EXPECT_EQ(m_model->messages().state().globalStatusMessage, row.banner);
        EXPECT_EQ(m_model->messages().currentErrorMessage(), std::nullopt);
    }
}

TEST_F(ContentBootstrapTest, PrefetchIsQueuedPerWorkflowOnlyWithAnEmail) {
    struct Case {
        const char* email;
        bool queued;
    };
    // An email of only white space counts as none, while spaces around a real one do no harm.
    const std::array cases{Case{"", false}, Case{" \n\t", false}, Case{" reader@example.org ", true}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.email);
        m_started.clear();
        // Called again to get a new model with the recording hooks in place. SetUp does not empty
        // m_started, so it is cleared just before.
        SetUp();
        database().workflows().createWorkflow("第二个");
        auto settings = database().settings().loadAppSettings();
        settings.unpaywallEmail = row.email;
        database().settings().saveAppSettings(settings);

        awaitTask(m_model->contentBootstrap().bootstrap());

        std::vector<std::string> expected{"scheduler later latest loaded", "tracking"};
        if (row.queued) {
            // The expected entries follow the order of listWorkflows, with the added workflow
            // among them, so a missed or reordered workflow fails.
            for (const auto& workflow : database().workflows().listWorkflows()) {
                expected.push_back("prefetch " + workflow.id);
            }
        }
        EXPECT_EQ(m_started, expected);
    }
}

TEST_F(ContentBootstrapTest, StorageFailuresBecomeTheBannerAndTheSchedulerStillStarts) {
    // Dropping a table makes the launch's reads fail for real, without a fake database. The
    // configuration is then never loaded, hence \"empty\" in the record, and tracking and prefetch
    // are not started. The scheduler still starts with the caller's choice of an immediate run,
    // and the launch counts as finished.
    database().withConnection(
        [](SQLiteDatabase& connection) { connection.execute("DROP TABLE deliveries;"); });

    awaitTask(m_model->contentBootstrap().finishContentBootstrapIfNeeded(true));

    ASSERT_TRUE(m_model->messages().state().globalErrorMessage.has_value());
    EXPECT_EQ(m_model->messages().state().globalStatusMessage, std::nullopt);
    EXPECT_EQ(m_started, (std::vector<std::string>{"scheduler now latest empty"}));
    EXPECT_TRUE(m_model->startup().state().didFinishContentBootstrap);
}

} // namespace
} // namespace vellicor
