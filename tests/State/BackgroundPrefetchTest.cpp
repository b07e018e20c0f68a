/*
 * Checks how full-text prefetch is queued, run, cancelled and reported. Ids scheduled for a
 * workflow go to one task, which hands them to the engine in a pass, then makes a pass with no ids
 * for the backlog, then asks for one Zotero sync. The tests read this from two logs, the engine's
 * calls and m_followUps. Where a state in mid-pass matters, they hold the engine first, look, let
 * go and then settle the model before reading the logs.
 */
#include "RunStateTestSupport.h"

#include "Domain/AppSettings.h"
#include "Domain/FetchedPaper.h"
#include "Platform/AppError.h"
#include "State/BackgroundPrefetch.h"
#include "Storage/AppDatabase.h"
#include "Storage/PaperRepository.h"
#include "Storage/SettingsRepository.h"

#include "StateSupport/AwaitTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vellicor {
namespace {

using test::awaitTask;
using test::RunStateTest;

// Adds helpers that read the shared engine log and the background work state for one workflow at a
// time.
class BackgroundPrefetchTest : public RunStateTest {
protected:
    BackgroundPrefetch& prefetch() { return m_model->backgroundPrefetch(); }

    // Keeps the order of the calls and cuts the prefix off, so "prefetch X [W1 W2]" becomes "[W1
    // W2]" for workflow X. The space that ends the prefix keeps an id from matching a longer one
    // that begins with it.
    std::vector<std::string> callsOf(const std::string& workflowID) const {
        std::vector<std::string> calls;
        const auto prefix = "prefetch " + workflowID + " ";
        for (const auto& call : m_engine->calls()) {
            if (call.rfind(prefix, 0) == 0) {
                calls.push_back(call.substr(prefix.size()));
            }
        }
        return calls;
    }

    // The pending map must have lost the workflow's key altogether; an empty set left behind would
    // still count as work.
    bool isIdle(const std::string& workflowID) {
        const auto& work = m_model->backgroundWork();
        return !prefetch().hasPrefetchWork(workflowID) &&
               !work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.contains(workflowID);
    }
};

TEST_F(BackgroundPrefetchTest, TrimmedDistinctIdsMakeOnePassThenTheBacklogThenASync) {
    // Held before anything is scheduled, so the pass cannot finish before the pending state is
    // looked at.
    m_engine->hold();
    // " W3 " and "\tW2\n" lose their white space, the two blank entries drop out and the second W1
    // merges with the first, which leaves W1, W2 and W3.
    prefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {" W3 ", "W1", "", "W1", "\tW2\n", "  "});
    m_engine->awaitCalls(1);
    const auto& work = m_model->backgroundWork();
    // The ids stay pending while their pass runs, even though the engine has already been given
    // them.
    EXPECT_EQ(work.pendingFullTextPrefetchOpenAlexIDsByWorkflowID.at(m_firstID),
              (std::set<std::string>{"W1", "W2", "W3"}));
    EXPECT_TRUE(work.pendingFullTextPrefetchBacklogWorkflowIDs.contains(m_firstID));
    m_engine->letGo();
    settle(*m_model);
    EXPECT_EQ(callsOf(m_firstID), (std::vector<std::string>{"[W1 W2 W3]", "[]"}));
    // The paper list is reloaded after both passes, but the sync waits until the backlog pass is
    // over.
    EXPECT_EQ(m_followUps, (std::vector<std::string>{"papers", "papers", "zotero " + m_firstID + " auto"}));
    EXPECT_TRUE(isIdle(m_firstID));
}

TEST_F(BackgroundPrefetchTest, TheSelectedWorkflowsBacklogPassNeedsASelection) {
    const auto other = addWorkflow("第二个");
    m_engine->hold();
    prefetch().scheduleSelectedWorkflowBacklog();
    // The engine is held, so the task is still there to be seen. With no ids queued, its one call
    // is the backlog pass.
    EXPECT_TRUE(prefetch().hasPrefetchWork(m_firstID));
    EXPECT_FALSE(prefetch().hasPrefetchWork(other));
    m_engine->letGo();
    settle(*m_model);
    EXPECT_EQ(callsOf(m_firstID), std::vector<std::string>{"[]"});

    // With the selection gone, the same request must leave both workflows untouched.
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.selectedWorkflowID.reset(); });
    prefetch().scheduleSelectedWorkflowBacklog();
    EXPECT_TRUE(isIdle(m_firstID));
    EXPECT_TRUE(isIdle(other));
}

TEST_F(BackgroundPrefetchTest, ThreeWorkflowsGetOnePassEachThenTheirBacklog) {
    const std::array ids{m_firstID, addWorkflow("第二个"), addWorkflow("第三个")};
    for (const auto& id : ids) {
        // B is passed before A, yet the engine is expected to get A first: the pending ids are
        // kept in a sorted set.
        prefetch().scheduleBackgroundFullTextPrefetch(id, {"B-" + id, "A-" + id});
    }
    // Counted before the model settles, while the tasks are still registered.
    EXPECT_EQ(m_model->backgroundWork().fullTextPrefetchTasksByWorkflowID.size(), 3u);
    settle(*m_model);
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        EXPECT_EQ(callsOf(id), (std::vector<std::string>{"[A-" + id + " B-" + id + "]", "[]"}));
        EXPECT_EQ(std::count(m_followUps.begin(), m_followUps.end(), "zotero " + id + " auto"), 1);
        EXPECT_TRUE(isIdle(id));
    }
    // Only the selected workflow's paper list is reloaded, once per pass.
    EXPECT_EQ(std::count(m_followUps.begin(), m_followUps.end(), "papers"), 2);
}

TEST_F(BackgroundPrefetchTest, WorkQueuedDuringAPassGoesToTheSameTask) {
    m_engine->hold();
    prefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {"W1"});
    m_engine->awaitCalls(1);
    // Both calls arrive while the W1 pass is held. W2 gets a pass of its own after it, and the
    // empty list adds nothing beyond the one backlog pass that was due anyway.
    prefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {"W2"});
    prefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {});
    EXPECT_EQ(m_model->backgroundWork().fullTextPrefetchTasksByWorkflowID.size(), 1u);
    m_engine->letGo();
    settle(*m_model);
    EXPECT_EQ(callsOf(m_firstID), (std::vector<std::string>{"[W1]", "[W2]", "[]"}));
    EXPECT_EQ(std::count(m_followUps.begin(), m_followUps.end(), "zotero " + m_firstID + " auto"), 1);
    EXPECT_TRUE(isIdle(m_firstID));
}

TEST_F(BackgroundPrefetchTest, ACancelledTaskLeavesTheNewerTaskOfItsWorkflowAlone) {
    prefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {"W1"});
    // Nothing is awaited between scheduling and cancelling, so the workflow must be idle as soon
    // as the call returns.
    prefetch().cancelBackgroundTasks(m_firstID);
    EXPECT_TRUE(isIdle(m_firstID));
    // The cancelled task may still have to unwind when this one is registered. Its clean-up must
    // not remove the newer task's entry, or the W2 work would be lost.
    prefetch().scheduleBackgroundFullTextPrefetch(m_firstID, {"W2"});
    settle(*m_model);
    // The cancelled task never reached the engine; the newer one ran its
    // passes to the end and asked for one sync.
    EXPECT_EQ(callsOf(m_firstID), (std::vector<std::string>{"[W2]", "[]"}));
    EXPECT_EQ(std::count(m_followUps.begin(), m_followUps.end(), "zotero " + m_firstID + " auto"), 1);
    EXPECT_TRUE(isIdle(m_firstID));
}

TEST_F(BackgroundPrefetchTest, DeletingAWorkflowCancelsItsPrefetch) {
    const auto otherID = addWorkflow("第二个");
    // deleteCurrentWorkflow acts on the selection, so the workflow to be deleted has to be
    // selected first.
    m_model->workflowLifecycle().switchWorkflow(otherID);
    settle(*m_model);
    // Going on after a failed switch would delete the wrong workflow.
    ASSERT_EQ(selectedID(*m_model), otherID);
    m_engine->hold();
    prefetch().scheduleBackgroundFullTextPrefetch(otherID, {"W1"});
    m_engine->awaitCalls(1);
    awaitTask(m_model->workflowLifecycle().deleteCurrentWorkflow());
    // The engine is let go after the deletion, so the W1 pass returns to a task that is already
    // cancelled. No backlog pass, paper reload or sync may follow.
    m_engine->letGo();
    settle(*m_model);
    EXPECT_EQ(callsOf(otherID), (std::vector<std::string>{"[W1]"}));
    EXPECT_TRUE(isIdle(otherID));
    EXPECT_TRUE(m_followUps.empty());
}

TEST_F(BackgroundPrefetchTest, TheLaunchStartsTheSchedulerAndQueuesABacklogPassPerSavedEmail) {
    const auto otherID = addWorkflow("第二个");
    auto settings = m_model->services().database->settings().loadAppSettings();
    settings.unpaywallEmail = "reader@example.org";
    m_model->services().database->settings().saveAppSettings(settings);
    // The address was written straight to the database; the reload brings it into the model's
    // state before the bootstrap runs.
    awaitTask(m_model->reload().reloadState());
    awaitTask(m_model->contentBootstrap().bootstrap());
    settle(*m_model);
    EXPECT_NE(m_model->scheduler(), nullptr);
    // Unlike the backlog pass for the selection, the launch covers both workflows, and there are
    // no ids to fetch before it.
    EXPECT_EQ(callsOf(m_firstID), (std::vector<std::string>{"[]"}));
    EXPECT_EQ(callsOf(otherID), (std::vector<std::string>{"[]"}));
    EXPECT_TRUE(isIdle(m_firstID));
    EXPECT_TRUE(isIdle(otherID));
}

TEST_F(BackgroundPrefetchTest, SavingTheContactEmail) {
    const auto otherID = addWorkflow("第二个");
    struct Row {
        const char* typed;
        std::optional<std::string> stored; // nothing: refused
        int backlogPasses;                 // per workflow
    };
    // The refused rows lack a dot in the domain, contain a space or a second @, have nothing
    // before the @, or have a domain that starts or ends with a dot. Blank input is accepted: it
    // clears the address and queues nothing.
    const std::array rows{
        Row{"  reader@example.org \n", "reader@example.org", 1},
        Row{"reader@example", std::nullopt, 0},
        Row{"re ader@example.org", std::nullopt, 0},
        Row{"a@b@example.org", std::nullopt, 0},
        Row{"@example.org", std::nullopt, 0},
        Row{"reader@.org", std::nullopt, 0},
        Row{"reader@mail.example.org", "reader@mail.example.org", 1},
        Row{"reader@example.", std::nullopt, 0},
        Row{" \t ", "", 0},
    };
    // The rows share one model and run in order, so a refused row must leave the address of the
    // row before it: rows two to six still find the one stored by row one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto before = m_engine->calls().size();
        const auto previous = m_model->services().database->settings().loadAppSettings().unpaywallEmail;
        if (!row.stored) {
            EXPECT_THROW(awaitTask(prefetch().savePDFContactEmail(row.typed)), AppError);
            EXPECT_EQ(m_model->services().database->settings().loadAppSettings().unpaywallEmail, previous);
            continue;
        }
        awaitTask(prefetch().savePDFContactEmail(row.typed));
        settle(*m_model);
        // An accepted address has to reach three places: the database, the editable settings and
        // the copy of the settings last loaded.
        EXPECT_EQ(m_model->services().database->settings().loadAppSettings().unpaywallEmail, *row.stored);
        EXPECT_EQ(m_model->applicationSettings().state().unpaywallEmail, *row.stored);
        EXPECT_EQ(m_model->loadedData().state().loadedAppSettings.unpaywallEmail, *row.stored);
        // There are two workflows, so an address that queues one backlog pass per workflow adds
        // two engine calls.
        EXPECT_EQ(m_engine->calls().size() - before, static_cast<std::size_t>(row.backlogPasses * 2));
    }
    // One pass for each of the two accepted addresses that are not blank.
    EXPECT_EQ(callsOf(otherID), (std::vector<std::string>{"[]", "[]"}));
}

TEST_F(BackgroundPrefetchTest, ThePagesSaveOfTheContactEmailSaysHowItWent) {
    auto& prefetchWork = prefetch();
    // Both names are references into the model, so the checks below see the state as it changes.
    const auto& settings = m_model->applicationSettings().state();
    // A refusal is held, not thrown; it ends at once.
    awaitTask(prefetchWork.submitPDFContactEmail("reader@example"));
    EXPECT_FALSE(settings.isSavingContactEmail);
    EXPECT_EQ(settings.contactEmailSaveError, "请输入有效的邮箱地址，或清空后保存。");
    EXPECT_EQ(settings.unpaywallEmail, "");

    // The next save clears it and says it runs until the address is stored.
    // Held while the flag is looked at; left free the save may end first.
    test::WorkerGate gate(*m_model);
    // The flag must be set by the time this call returns, while the worker that would store the
    // address is still blocked.
    auto saving = prefetchWork.submitPDFContactEmail("reader@example.org");
    EXPECT_TRUE(settings.isSavingContactEmail);
    EXPECT_EQ(settings.contactEmailSaveError, std::nullopt);
    gate.open();
    awaitTask(std::move(saving));
    EXPECT_FALSE(settings.isSavingContactEmail);
    EXPECT_EQ(settings.contactEmailSaveError, std::nullopt);
    EXPECT_EQ(settings.unpaywallEmail, "reader@example.org");
    // The stored address queues prefetch work, which should end before the fixture is torn down.
    settle(*m_model);
}

TEST_F(BackgroundPrefetchTest, BackfillBanners) {
    auto& prefetchWork = prefetch();
    // Changes the state in memory and leaves the database alone, so no save and no backlog pass
    // comes from it.
    auto setEmail = [&](const std::string& email) {
        m_model->applicationSettings().update(
            [&](ApplicationSettingsState& state) { state.unpaywallEmail = email; });
    };

    // An address of spaces counts as none: the user is told to save one and the engine is not
    // called.
    setEmail("  ");
    awaitTask(prefetchWork.retryMissingFullTextForCurrentWorkflow());
    EXPECT_EQ(errorOf(m_firstID), "请先在报告定制中保存 Unpaywall 联系邮箱。");
    EXPECT_TRUE(m_engine->calls().empty());

    setEmail("reader@example.org");
    awaitTask(prefetchWork.retryMissingFullTextForCurrentWorkflow());
    settle(*m_model);
    EXPECT_EQ(statusOf(m_firstID), "现有文献均已有全文缓存。");
    // The earlier error has to go once a retry gets through. A backlog pass runs even though no
    // paper lacks its text.
    EXPECT_EQ(errorOf(m_firstID), "");
    EXPECT_EQ(callsOf(m_firstID), (std::vector<std::string>{"[]"}));

    // A paper with a DOI and no cached full text, so the next retry has exactly one to count in
    // its banner.
    FetchedPaper paper;
    paper.openAlexID = "W42";
    paper.citation.title = "Title";
    paper.issn = "1234-5678";
    paper.citation.doi = "10.1000/w42";
    m_model->services().database->papers().upsertFetchedPapers({paper}, m_firstID, false);
    awaitTask(prefetchWork.retryMissingFullTextForCurrentWorkflow());
    settle(*m_model);
    EXPECT_EQ(statusOf(m_firstID), "已安排补获取 1 篇文献的全文，正在后台处理。");
    // The log keeps growing: the first "[]" is from the retry before, and this one adds the W42
    // pass and its backlog pass.
    EXPECT_EQ(callsOf(m_firstID), (std::vector<std::string>{"[]", "[W42]", "[]"}));

    // Without a selected workflow nothing is queued and nothing is said.
    m_model->workflowStore().update(
        [](WorkflowStoreState& state) { state.selectedWorkflowID = std::nullopt; });
    awaitTask(prefetchWork.retryMissingFullTextForCurrentWorkflow());
    settle(*m_model);
    EXPECT_EQ(m_engine->calls().size(), 3u);
    EXPECT_EQ(m_model->messages().state().globalStatusMessage, std::nullopt);
}

} // namespace
} // namespace vellicor
