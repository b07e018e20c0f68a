/*
 * Runs the topic tracking sync against a fake agent that logs requests and can script or hold its
 * answers. A sync fetches the account's snapshot, may bind a free topic to the selected workflow,
 * then imports papers page by page for topics bound to local workflows, saving a cursor as it
 * goes. Snapshot, counts and errors end in topicTrackingStore, which most tests read. Further
 * tests cover the polling loop, sign-out and teardown during a request, and the trackingCalls
 * functions that send single requests and create topics.
 */
#include "State/TopicTrackingSync.h"

#include "FakeRunEngine.h"
#include "WorkflowEditingTestSupport.h"

#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingStore.h"
#include "Domain/TrackingOK.h"
#include "Platform/AppError.h"
#include "State/AccountActions.h"
#include "State/TrackingCalls.h"
#include "Storage/AppDatabase.h"
#include "Storage/TrackingRepository.h"
#include "Storage/WorkflowRepository.h"

#include "StateSupport/AwaitTask.h"
#include "StateSupport/FakeTrackingAgent.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vellicor {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::FakeTrackedTopic;
using test::FakeTrackingAgent;

// Numbering starts at one: a count of 3 gives W1001, W1002 and W1003, and 0 gives an empty list.
std::vector<std::string> paperIDs(int count) {
    std::vector<std::string> ids;
    for (int index = 1; index <= count; ++index) {
        ids.push_back("W" + std::to_string(1000 + index));
    }
    return ids;
}

class TopicTrackingSyncTest : public test::WorkflowEditingTest {
protected:
    void SetUp() override {
        m_model = loadedModel();
        m_model->replaceRunEngine(m_engine);
        // Replaces the follow-up hook with one that only notes the workflow, so tests can see
        // whether an import asked for a library sync without one being run.
        m_model->runFollowUps().scheduleZoteroLibrarySync = [this](const std::string& workflowID, bool) {
            m_zoteroSyncs.push_back(workflowID);
        };
    }

    void signIn() {
        // Goes straight to the account service and not through accountActions(), so signing in
        // here does not depend on the state's own sign-in steps.
        m_model->services().accountService->authenticate("me@example.org", "secret-pass", std::nullopt,
                                                         false);
    }
    // A new workflow without subscriptions, selected.
    std::string selectNewWorkflow(const std::string& name) {
        // Created in the database behind the model's back, so the state has to be reloaded before
        // it can switch to the new workflow.
        const auto created = m_model->services().database->workflows().createWorkflow(name);
        awaitTask(m_model->reload().reloadState());
        awaitTask(m_model->workflowLifecycle().switchWorkflowNow(created.id));
        settle(*m_model);
        return created.id;
    }
    // Saves one journal source into the workflow.
    void saveJournal(const std::string& workflowID, bool enabled) {
        auto configuration = stored(*m_model, workflowID);
        JournalSource source;
        source.id = "source-1";
        source.workflowID = workflowID;
        source.issn = "1234-5678";
        source.enabled = enabled;
        // The source list is replaced as a whole while the other parts are written back as they
        // were read. This goes to the database only; a test that needs the model to know of it
        // must reload the state itself.
        m_model->services().database->workflows().saveConfiguration(
            configuration.workflow, {source}, configuration.llmProfiles, configuration.outputConfigs,
            configuration.zoteroSettings);
    }
    // Settling after the await lets follow-up work started by the sync finish, so the checks see a
    // state at rest.
    void refresh() {
        awaitTask(m_model->topicTrackingSync().refreshTopicTracking());
        settle(*m_model);
    }
    // Returns a copy, so a value kept from it stays as it was while later syncs change the store.
    TopicTrackingState tracking() const { return m_model->topicTrackingStore().state(); }
    // The sync goes on through the main thread's turns until its request is held.
    void waitUntilHeld() {
        // Draining events is what moves the sync forward, since its coroutine resumes on this
        // thread. Call hold() and start the sync beforehand: the loop ends only when a request is
        // held.
        while (!m_agent.isHolding()) {
            test::drainEvents();
            std::this_thread::yield();
        }
    }

    // Declared before m_model, and so destroyed after it: the model can still reach the agent
    // while it is torn down.
    FakeTrackingAgent m_agent{m_server};
    std::shared_ptr<test::FakeRunEngine> m_engine = std::make_shared<test::FakeRunEngine>();
    std::unique_ptr<AppModel> m_model;
    std::vector<std::string> m_zoteroSyncs;
};

TEST(TopicTrackingPollInterval, FiveSecondsOnlyWhileARunIsQueuedOrRunning) {
    struct Case {
        std::optional<std::string> status;
        std::chrono::seconds expected;
    };
    // The status is matched exactly, so "RUNNING" and " queued" fall back to the slow 60 seconds.
    const std::array cases{Case{"queued", 5s},     Case{"running", 5s},  Case{"partial", 60s},
                           Case{"failed", 60s},    Case{"RUNNING", 60s}, Case{" queued", 60s},
                           Case{std::nullopt, 60s}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status.value_or("<no run>"));
        TrackingTopic idle;
        idle.id = "idle";
        TrackingTopic topic;
        topic.id = "t";
        if (testCase.status) {
            topic.latestRun = TrackingAgentRun{};
            topic.latestRun->status = *testCase.status;
        }
        // The idle topic comes first on purpose: one active run anywhere in the list is enough for
        // the short interval, so the search must not stop at the first topic.
        EXPECT_EQ(TopicTrackingSync::pollInterval(TrackingAgentSnapshot{"a", {idle, topic}}),
                  testCase.expected);
    }
    EXPECT_EQ(TopicTrackingSync::pollInterval(std::nullopt), 60s);
}

TEST_F(TopicTrackingSyncTest, SignedOutSendsNothingAndShowsTheSignedOutState) {
    // Planted beforehand to show that a signed-out refresh marks the store as loaded but leaves an
    // error already showing in place.
    m_model->topicTrackingStore().setErrorMessage(std::string("旧的错误"));
    refresh();
    EXPECT_TRUE(m_agent.calls().empty());
    EXPECT_TRUE(tracking().hasLoaded);
    EXPECT_FALSE(tracking().snapshot);
    EXPECT_EQ(tracking().errorMessage, "旧的错误");
}

TEST_F(TopicTrackingSyncTest, WithoutACloudServiceNothingIsAskedAndTheCallsRefuse) {
    // A model of its own, built without the cloud service, stands in for the fixture's m_model.
    const auto model = makeModel(test::stateTestLibrary(1), false);
    awaitTask(model->topicTrackingSync().refreshTopicTracking());
    EXPECT_TRUE(model->topicTrackingStore().state().hasLoaded);
    EXPECT_THROW(
        try {
            awaitTask(model->trackingCalls().trackingAPI<TrackingOK>({"agent"}, std::nullopt, {}));
        } catch (const AppError& error) {
            EXPECT_STREQ(error.what(), "未配置云端服务。");
            // Rethrown after its text is checked, because EXPECT_THROW has to see the exception
            // leave the block.
            throw;
        },
        AppError);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(TopicTrackingSyncTest, ASelectedWorkflowWithoutSubscriptionsAdoptsOnlyTheFirstUnboundTopic) {
    signIn();
    const auto workflowID = selectNewWorkflow("追踪工作流");
    m_agent.addTopic(test::trackedTopic("t1"));
    m_agent.addTopic(test::trackedTopic("t2"));
    refresh();
    // The agent is asked a second time after the binding, so the snapshot shown already carries
    // the new workflow id. Import then starts from cursor 0, and only for t1, the one topic bound
    // here.
    EXPECT_EQ(m_agent.calls(), (std::vector<std::string>{"GET agent", "POST topics/t1/workflow", "GET agent",
                                                         "GET library?topic_id=t1&after=0"}));
    EXPECT_EQ(m_agent.bodies("POST topics/t1/workflow").at(0), (Json{{"workflow_id", workflowID}}));
    ASSERT_TRUE(tracking().snapshot);
    EXPECT_EQ(tracking().snapshot->topics.at(0).workflowId, workflowID);
    EXPECT_FALSE(tracking().snapshot->topics.at(1).workflowId);
    EXPECT_EQ(tracking().boundWorkflowIDs, (std::set<std::string>{workflowID}));
    // The topic has no papers, but the count is recorded as 0 and not left out; at() would throw
    // on a missing key.
    EXPECT_EQ(tracking().importedCounts.at("t1"), 0);
}

TEST_F(TopicTrackingSyncTest, AWorkflowWithADisabledJournalAdoptsNothing) {
    signIn();
    const auto workflowID = selectNewWorkflow("期刊工作流");
    // Disabled on purpose: a subscription that is switched off still makes the workflow taken, so
    // t1 stays unbound and no second request follows.
    saveJournal(workflowID, false);
    m_agent.addTopic(test::trackedTopic("t1"));
    refresh();
    EXPECT_EQ(m_agent.calls(), std::vector<std::string>{"GET agent"});
}

TEST_F(TopicTrackingSyncTest, OneSyncImportsTenPagesAndTheNextGoesOnFromTheSavedCursor) {
    signIn();
    const auto workflowID = selectNewWorkflow("追踪工作流");
    m_agent.addTopic(test::trackedTopic("t1", workflowID, paperIDs(25)));
    m_agent.addTopic(test::trackedTopic("gone", std::string("deleted-workflow"), paperIDs(3)));
    refresh();
    // The agent serves one paper per page, so ten requests bring ten papers, and there the sync
    // stops although fifteen are left. The limit keeps one long topic from holding up the sync for
    // good.
    EXPECT_EQ(m_agent.count("GET library"), 10u);
    EXPECT_EQ(m_agent.count("GET library?topic_id=gone"), 0u) << "a topic of a missing workflow is skipped";
    EXPECT_EQ(tracking().importedCounts.at("t1"), 10);
    EXPECT_FALSE(tracking().importedCounts.contains("gone"));
    ASSERT_FALSE(m_zoteroSyncs.empty());
    EXPECT_EQ(m_zoteroSyncs.front(), workflowID);
    EXPECT_FALSE(tracking().errorMessage);

    refresh();
    // The cursor outlives the sync, so the second run asks for what follows paper 10 and does not
    // fetch the first page again.
    EXPECT_EQ(m_agent.count("GET library?topic_id=t1&after=10"), 1u);
    EXPECT_EQ(tracking().importedCounts.at("t1"), 20);
    refresh();
    EXPECT_EQ(tracking().importedCounts.at("t1"), 25);
    // The three syncs took 10, 10 and 5 pages. The last ended because the topic had no more, not
    // because of the limit.
    EXPECT_EQ(m_agent.count("GET library"), 25u);

    // Nothing new: no prefetch and no Zotero sync for the topic.
    m_zoteroSyncs.clear();
    refresh();
    EXPECT_TRUE(m_zoteroSyncs.empty());
}

TEST_F(TopicTrackingSyncTest, PagesThatEndPagingOrFailTheSync) {
    struct Case {
        const char* name;
        std::string page;
        std::optional<std::string> error;
    };
    // Builds a page with at most one entry. The cursor and the more flag are set apart from the
    // entries, so that pages which contradict themselves can be made.
    const auto page = [](const std::string& account, const std::string& topic, bool entries,
                         std::int64_t next, bool more) {
        Json list = Json::array();
        if (entries) {
            list.push_back(Json{
                {"id", 1},
                {"paper",
                 {{"id", "W1"},
                  {"title", "T"},
                  {"url", "https://example.org/W1"},
                  {"abstract", "A"},
                  {"abstract_source", "openalex"},
                  {"authors", Json::array()},
                  {"venue", "V"}}},
                {"judgment",
                 {{"category", "direct"}, {"reason", "r"}, {"evidence", Json::array()}, {"limitation", ""}}},
                {"run_id", "run-1"}});
        }
        return Json{{"account_id", account}, {"topic_id", topic},   {"workflow_id", "WF"},
                    {"entries", list},       {"next_cursor", next}, {"has_more", more}}
            .dump();
    };
    // The first two cases differ only in the entry. An empty page ends the paging quietly even if
    // it promises more, but a page with an entry whose next cursor is still 0 would be fetched
    // over and over, so it is an error. A page naming another account or topic than the one asked
    // for is refused.
    const std::array cases{
        Case{"empty page with more", page("acct-1", "t1", false, 0, true), std::nullopt},
        Case{"cursor does not advance", page("acct-1", "t1", true, 0, true), "云端同步进度无效。"},
        Case{"another account", page("acct-2", "t1", true, 1, false), "云端追踪归属已变化，等待重新同步。"},
        Case{"another topic", page("acct-1", "t9", true, 1, false), "云端追踪归属已变化，等待重新同步。"},
        Case{"refused", R"({"detail":"额度不足"})", "额度不足"},
    };
    signIn();
    const auto workflowID = selectNewWorkflow("追踪工作流");
    m_agent.addTopic(test::trackedTopic("t1", workflowID));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto body = testCase.page;
        // The table is built before the workflow exists, so its pages carry "WF" in place of the
        // id. The four characters replaced include both quotes. The refused page has no such text
        // and stays as it is.
        if (const auto at = body.find("\"WF\""); at != std::string::npos) {
            body.replace(at, 4, "\"" + workflowID + "\"");
        }
        m_agent.script("GET library", std::string(testCase.name) == "refused" ? 402 : 200, body);
        refresh();
        EXPECT_EQ(tracking().errorMessage, testCase.error);
        // A failed sync counts as loaded too, so the view can stop waiting and show the error.
        EXPECT_TRUE(tracking().hasLoaded);
    }
}

TEST_F(TopicTrackingSyncTest, AFailureInTheSecondTopicKeepsTheFirstImportAndThePreviousSnapshot) {
    signIn();
    const auto workflowID = selectNewWorkflow("追踪工作流");
    m_agent.addTopic(test::trackedTopic("t1", workflowID, paperIDs(2)));
    refresh();
    // Kept as a copy to compare with after the failure.
    const auto before = tracking().snapshot;
    ASSERT_TRUE(before);

    m_agent.addTopic(test::trackedTopic("t2", workflowID, paperIDs(1)));
    m_agent.addTopic(test::trackedTopic("t1b", workflowID));
    // The scripted answers are used in order. The first goes to t1, with no entries, cursor 2 and
    // nothing more, so that topic passes; the 503 then meets t2 and ends the sync.
    m_agent.script("GET library", 200,
                   R"({"account_id":"acct-1","topic_id":"t1","workflow_id":")" + workflowID +
                       R"(","entries":[],"next_cursor":2,"has_more":false})");
    m_agent.script("GET library", 503, "{}");
    refresh();
    EXPECT_EQ(tracking().errorMessage, "云端追踪暂不可用（503）。");
    // The agent had already listed three topics by then. The snapshot is shown only once the
    // imports have gone through, so the old one stays, while the count of the finished import is
    // kept.
    EXPECT_EQ(tracking().snapshot, before);
    EXPECT_EQ(tracking().importedCounts.at("t1"), 2);
    EXPECT_FALSE(tracking().importedCounts.contains("t2"));

    // The scripted answers are spent, so the agent replies normally again and the same sync now
    // succeeds.
    refresh();
    EXPECT_FALSE(tracking().errorMessage);
    EXPECT_EQ(tracking().snapshot->topics.size(), 3u);
}

TEST_F(TopicTrackingSyncTest, TwoRefreshesTogetherMakeOneSync) {
    signIn();
    // The first is held until the second has come; left free it may end before.
    test::WorkerGate gate(*m_model);
    auto first = m_model->topicTrackingSync().refreshTopicTracking();
    // Comes while the first sync is still running, so it joins that one; both tasks then finish on
    // a single request.
    auto second = m_model->topicTrackingSync().refreshTopicTracking();
    gate.open();
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(m_agent.count("GET agent"), 1u);
    // The slot for the running sync has to be empty again, otherwise the next refresh would join
    // one that has already ended.
    EXPECT_FALSE(m_model->backgroundWork().topicTrackingSync);
    refresh();
    EXPECT_EQ(m_agent.count("GET agent"), 2u);
}

TEST_F(TopicTrackingSyncTest, TheLoopSyncsAtOnceThenWaitsAsTheRunsSay) {
    signIn();
    // Bound to a workflow of another computer: nothing to adopt or import here.
    auto running = test::trackedTopic("t1", std::string("elsewhere"));
    running.runStatus = "running";
    m_agent.addTopic(running);
    m_model->topicTrackingSync().startTopicTrackingSync();
    // Starting twice must not make two loops; the single request counted below would otherwise be
    // two.
    m_model->topicTrackingSync().startTopicTrackingSync();
    settle(*m_model);
    EXPECT_EQ(m_agent.count("GET agent"), 1u);
    // A running topic means a wait of 5 seconds. After 4 nothing may be sent, and the one second
    // more completes the wait.
    m_timers->advance(4s);
    settle(*m_model);
    EXPECT_EQ(m_agent.count("GET agent"), 1u);
    m_timers->advance(1s);
    settle(*m_model);
    EXPECT_EQ(m_agent.count("GET agent"), 2u);

    m_model->services().accountService->logout();
    // The loop wakes, finds nobody signed in and drops the snapshot without a request. With no
    // snapshot the next wait is 60 seconds.
    m_timers->advance(5s);
    settle(*m_model);
    EXPECT_EQ(m_agent.count("GET agent"), 2u) << "signed out: nothing is asked";
    EXPECT_FALSE(tracking().snapshot);
    // Only 55 of those 60 seconds pass, so exactly one timer must still be waiting.
    m_timers->advance(55s);
    settle(*m_model);
    EXPECT_EQ(m_timers->pendingCount(), 1u) << "the loop goes on, once a minute";
}

TEST_F(TopicTrackingSyncTest, SignOutDuringASyncNeitherShowsAnErrorNorRefillsTheStore) {
    signIn();
    const auto workflowID = selectNewWorkflow("追踪工作流");
    m_agent.addTopic(test::trackedTopic("t1", workflowID, paperIDs(1)));
    // Holding the library request and not the first one means the snapshot has already arrived
    // when the user signs out.
    m_agent.hold("GET library");
    auto sync = m_model->topicTrackingSync().refreshTopicTracking();
    waitUntilHeld();
    // Started before the held answer is let go, so the sync resumes with its account already
    // leaving. What it fetched belongs to that account and must not be put back into the cleared
    // store.
    auto signOut = m_model->accountActions().signOutAccount();
    m_agent.release();
    awaitTask(std::move(signOut));
    awaitTask(std::move(sync));
    settle(*m_model);
    EXPECT_FALSE(tracking().snapshot);
    EXPECT_FALSE(tracking().errorMessage);
    EXPECT_TRUE(tracking().importedCounts.empty());
}

TEST_F(TopicTrackingSyncTest, ReleasingTheStateEndsTheLoopAndAWaitingRefresh) {
    signIn();
    m_agent.hold("GET agent");
    m_model->topicTrackingSync().startTopicTrackingSync();
    // Joins the sync that the loop has begun, so both a loop and a waiting caller are pending when
    // the model goes away.
    auto joined = m_model->topicTrackingSync().refreshTopicTracking();
    waitUntilHeld();
    // Let go before the model is destroyed, so that no worker is left blocked on an answer that
    // would not come.
    m_agent.release();
    m_model.reset();
    // The task must be over as soon as the model is gone, without a further turn of the event
    // loop.
    EXPECT_TRUE(joined.isReady());
    // Runs whatever is still queued for the main thread; none of it may reach into the destroyed
    // model.
    test::drainEvents();
}

// Adds nothing to the fixture; it gives the tests of single calls a suite name of their own.
class TrackingCallsTest : public TopicTrackingSyncTest {};

TEST_F(TrackingCallsTest, ABodyMakesAPostAndNoBodyAGet) {
    signIn();
    m_agent.addTopic(test::trackedTopic("t1"));
    awaitTask(m_model->trackingCalls().trackingAPI<TrackingAgentSnapshot>({"agent"}, std::nullopt, {}));
    // An empty object is still a body, so this is sent as a POST with "{}", while nullopt above
    // makes a GET with no body at all.
    awaitTask(
        m_model->trackingCalls().trackingAPI<TrackingOK>({"topics", "t1", "archive"}, Json::object(), {}));
    EXPECT_EQ(m_agent.calls(), (std::vector<std::string>{"GET agent", "POST topics/t1/archive"}));
    EXPECT_EQ(m_agent.bodies("POST topics/t1/archive").at(0), Json::object());
    const auto requests = m_server.requests();
    EXPECT_EQ(requests.back().body, "{}");
    // Counted from the end, so requests made before these two calls do not shift the index.
    EXPECT_EQ(requests.at(requests.size() - 2).body, "");
}

TEST_F(TrackingCallsTest, CreatingATopicRefusesBeforeSendingAnything) {
    // Signed out: no snapshot in the store.
    try {
        awaitTask(m_model->trackingCalls().createTrackingTopic("n", "问题问题问题问题", "", "", 720));
        FAIL() << "no refusal";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "请先选择工作流并连接云端服务。");
    }
    signIn();
    saveJournal(selectNewWorkflow("期刊工作流"), true);
    // saveJournal() wrote to the database only; the reload brings the source into the state.
    awaitTask(m_model->reload().reloadState());
    refresh();
    ASSERT_TRUE(tracking().snapshot);
    try {
        awaitTask(m_model->trackingCalls().createTrackingTopic("n", "问题问题问题问题", "", "", 720));
        FAIL() << "no refusal";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "当前工作流已保存期刊或主题订阅，请先移除已有订阅后再创建问题主动追踪。");
    }
    // Covers both refusals, since the agent's log runs through the whole test.
    EXPECT_EQ(m_agent.count("POST topics"), 0u);
}

TEST_F(TrackingCallsTest, CreatingATopicPostsItAndRecordsTheBindingUnderTheLoadedAccount) {
    signIn();
    // Set before the refresh, because the binding is recorded under the account named by the
    // loaded snapshot.
    m_agent.setAccountID("acct-7");
    const auto workflowID = selectNewWorkflow("追踪工作流");
    // Bound to another workflow already, so the refresh adopts nothing and the selected workflow
    // is still free for the new topic.
    m_agent.addTopic(test::trackedTopic("elsewhere", std::string("other")));
    refresh();
    const auto created = awaitTask(
        m_model->trackingCalls().createTrackingTopic("心智", "预测加工如何解释知觉？", "贝叶斯", "", 168));
    EXPECT_EQ(m_agent.bodies("POST topics").at(0), (Json{{"name", "心智"},
                                                         {"question", "预测加工如何解释知觉？"},
                                                         {"include", "贝叶斯"},
                                                         {"exclude", ""},
                                                         {"interval_hours", 168},
                                                         {"workflow_id", workflowID},
                                                         {"seeds", Json::array()}}));
    // Checked separately, since the JSON comparison above also treats 168 and 168.0 as equal.
    EXPECT_TRUE(m_agent.bodies("POST topics").at(0)["interval_hours"].is_number_integer());
    EXPECT_EQ(tracking().boundWorkflowIDs, (std::set<std::string>{workflowID}));
    // Looked up by account, topic and workflow together; the new topic starts with no papers in
    // its library.
    EXPECT_EQ(m_model->services().database->tracking().trackedLibraryCount("acct-7", created.id, workflowID),
              0);
    try {
        // The workflow now has its question. The refusal names that, although an interval of 0
        // hours is passed as well.
        awaitTask(m_model->trackingCalls().createTrackingTopic("心智", "预测加工如何解释知觉？", "", "", 0));
        FAIL() << "no refusal";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "此工作流已设置研究问题，请编辑已有追踪。");
    }
}

// A question holding a broken UTF-8 sequence made the JSON library throw
// its own exception out of the state, with no Chinese message to show.
TEST_F(TrackingCallsTest, TextThatIsNotUTF8NeverLeavesAsTheJSONLibrarysError) {
    signIn();
    selectNewWorkflow("追踪工作流");
    refresh();
    // Each text is broken in its own place: a character cut off at the end, a stray byte in the
    // middle, and a lone byte as the whole text. Each broken spot becomes one U+FFFD and the
    // characters around it survive.
    awaitTask(m_model->trackingCalls().createTrackingTopic("心\xe5", "预测\xff加工如何解释知觉\xc3", "\xfe",
                                                           "", 168));
    const Json sent = m_agent.bodies("POST topics").at(0);
    EXPECT_EQ(sent["name"], "心\uFFFD");
    EXPECT_EQ(sent["question"], "预测\uFFFD加工如何解释知觉\uFFFD");
    EXPECT_EQ(sent["include"], "\uFFFD");

    // A body that still holds such text is refused unsent, as the state's own error.
    try {
        // Calls trackingAPI() directly, past the repair that createTrackingTopic() makes.
        // Serialising such a string makes the JSON library throw, and the call has to turn that
        // into an AppError.
        awaitTask(m_model->trackingCalls().trackingAPI<TrackingOK>({"topics", "t1", "edit"},
                                                                   Json{{"question", "预测\xff加工"}}, {}));
        FAIL() << "no refusal";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        EXPECT_STREQ(error.what(), "追踪请求含有无法识别的文字编码，未发送。请检查输入的文字后重试。");
    }
    EXPECT_EQ(m_agent.count("POST topics/t1/edit"), 0u);
}

} // namespace
} // namespace vellicor
