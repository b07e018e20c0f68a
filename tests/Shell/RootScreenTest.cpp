/*
 * Runs the root screen on an AppModel and checks both directions: clicks and keys must reach the
 * stores, and store updates must reach the widgets. RootScreenTest builds the model, ends
 * start-up, fills in workflows and shows the screen; the live test loads its state from the
 * database instead. Updates are followed by drainEvents before widgets are read. Timers move only
 * when a test advances m_timers, while workers run in real time and are awaited with
 * rootScreenEventually or held by a WorkerGate. The last test needs no screen and drives
 * ClockJumpWakeNotifier with clocks it sets itself.
 */
#include "CountingPageFactory.h"
#include "StateSupport/AppModelTestSupport.h"

#include "Shell/ClockJumpWakeNotifier.h"
#include "Shell/ProgressRefreshLoop.h"
#include "Shell/RootScreen.h"
#include "Shell/RootSidebar.h"
#include "Shell/SidebarRow.h"
#include "Shell/WakeNotifier.h"
#include "Shell/WorkflowDeletionSheet.h"
#include "Shell/WorkflowEditorSheet.h"
#include "Shell/WorkspaceButton.h"
#include "State/BackgroundWork.h"
#include "State/PendingWork.h"
#include "StateSupport/AwaitTask.h"
#include "Storage/AppDatabase.h"
#include "Storage/SettingsRepository.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <array>
#include <string>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds (delivering what the workers
// finish); false when it did not within a generous bound.
template <class Condition>
bool rootScreenEventually(Condition done) {
    // The 30 seconds matter only to a failing test. The condition is looked at before the
    // deadline, so one that already holds returns true without running any event.
    QDeadlineTimer deadline(30s);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        drainEvents();
    }
    return true;
}

// Owns the model and the screen and keeps its own pointers to the parts handed over as seams, so
// that a test can act on them while the screen is using them.
class RootScreenTest : public AppModelTest {
protected:
    RootScreenTest() {
        m_model = makeModel();
        // Start-up is ended and the workflows are set before the screen exists, so it opens on the
        // pages and not in the loading phase.
        m_model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
        setWorkflows(2);
        RootScreenSeams seams{m_desktop, m_timers, m_wake, m_pages};
        m_view = std::make_unique<RootScreen>(*m_model, std::move(seams));
        m_view->resize(1120, 760);
        m_view->show();
        drainEvents();
    }
    ~RootScreenTest() override {
        // The screen was built on *m_model, so it has to go first.
        m_view.reset();
        m_model.reset();
    }

    void setWorkflows(int count, const char* selected = "wf-1") {
        m_model->workflowStore().update([&](WorkflowStoreState& state) {
            // The list is replaced and not added to, so a test may call this repeatedly with
            // different counts.
            state.workflows.clear();
            for (int index = 1; index <= count; ++index) {
                WorkflowRecord workflow;
                workflow.id = "wf-" + std::to_string(index);
                workflow.name = "课题 " + std::to_string(index);
                state.workflows.push_back(workflow);
            }
            state.selectedWorkflowID = selected;
            // Matches the name of "wf-1" in the list; the rename test expects its sheet to start
            // from this text.
            state.workflowName = "课题 1";
        });
        drainEvents();
    }
    void select(SidebarSection section) {
        m_model->navigation().update([section](NavigationState& state) { state.selectedSection = section; });
        drainEvents();
    }
    RootFrame& frame() { return m_view->frame(); }

    std::unique_ptr<AppModel> m_model;
    // Shared with the screen, which lets a test emit woke() on the same object the screen listens
    // to.
    std::shared_ptr<WakeNotifier> m_wake = std::make_shared<WakeNotifier>();
    std::shared_ptr<CountingPageFactory> m_pages = std::make_shared<CountingPageFactory>();
    // Declared after m_model, so the implicit order of destruction would also take the screen down
    // first.
    std::unique_ptr<RootScreen> m_view;
};

TEST_F(RootScreenTest, NewWorkflowOpensTheCreateSheetBelowSevenAndTheLimitAlertAtSeven) {
    for (const int count : {6, 7}) {
        SCOPED_TRACE(count);
        setWorkflows(count);
        // A marker for the name field: opening the sheet must clear it, and a refusal at the limit
        // must leave it alone.
        m_model->workflowStore().update(
            [](WorkflowStoreState& state) { state.createWorkflowName = "旧名字"; });
        // Alerts pile up in a list, so those raised earlier are dropped before this pass counts
        // its own.
        m_desktop->alerts.clear();
        drainEvents();
        frame().sidebar()->newWorkflowAction()->trigger();
        drainEvents();
        const auto& store = m_model->workflowStore().state();
        EXPECT_EQ(frame().sidebar()->countCaption()->text(),
                  QStringLiteral("已创建 %1 / 7 个工作流").arg(count));
        if (count < 7) {
            EXPECT_TRUE(store.createWorkflowPresented);
            EXPECT_EQ(store.createWorkflowName, "");
            EXPECT_TRUE(frame().createSheet()->isVisible());
            EXPECT_TRUE(m_desktop->alerts.empty());
            // Closes the sheet again before the pass with seven workflows, which expects this flag
            // to be down; setWorkflows does not touch it.
            m_model->workflowStore().update(
                [](WorkflowStoreState& state) { state.createWorkflowPresented = false; });
        } else {
            EXPECT_FALSE(store.createWorkflowPresented);
            EXPECT_EQ(store.createWorkflowName, "旧名字");
            ASSERT_EQ(m_desktop->alerts.size(), 1u);
            EXPECT_EQ(m_desktop->alerts.front().title, QStringLiteral("Attention is all your need"));
            EXPECT_TRUE(m_desktop->alerts.front().message.isEmpty());
        }
    }
}

TEST_F(RootScreenTest, TheCreateSheetWritesItsNameAndClosingItLowersItsFlag) {
    frame().sidebar()->newWorkflowAction()->trigger();
    drainEvents();
    auto* sheet = frame().createSheet();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Oncology"));
    drainEvents();
    EXPECT_EQ(m_model->workflowStore().state().createWorkflowName, "Oncology");
    // Closing from the window's side has to travel back to the store; with the flag left up, the
    // state would claim an open sheet that is gone.
    sheet->reject();
    drainEvents();
    EXPECT_FALSE(m_model->workflowStore().state().createWorkflowPresented);
}

// Follows the rename and delete actions from the sidebar to their sheets. The deletion runs in
// three stages: the preview loads, the sheet opens on it, and the confirmed deletion runs while
// the sheet is closed.
TEST_F(RootScreenTest, RenameStartsFromTheCurrentNameAndDeleteClosesThroughTheState) {
    frame().sidebar()->renameAction()->trigger();
    drainEvents();
    EXPECT_EQ(m_model->workflowStore().state().renameWorkflowName, "课题 1");
    EXPECT_TRUE(frame().renameSheet()->isVisible());

    // The preview of what goes is loaded before the sheet opens. A load left
    // free may end before the action returns; the gate holds it while the
    // flag is looked at.
    {
        // Lives only to the end of this block. The wait that follows needs the load to go on, so
        // it must come after the closing brace.
        WorkerGate loading(*m_model);
        frame().sidebar()->deleteAction()->trigger();
        EXPECT_TRUE(m_model->workflowStore().state().isLoadingWorkflowDeletionPreview);
    }
    // The deletion is refused while its preview loads; the test's own
    // preview stands in once the load has ended.
    ASSERT_TRUE(rootScreenEventually(
        [this] { return !m_model->workflowStore().state().isLoadingWorkflowDeletionPreview; }));
    // Flag and preview are set in one update, so the sheet finds both in place when the change
    // reaches it.
    m_model->workflowStore().update([](WorkflowStoreState& state) {
        state.deleteWorkflowPresented = true;
        state.workflowDeletionPreview = WorkflowDeletionPreview{};
    });
    drainEvents();
    auto* deletion = frame().deletionSheet();
    ASSERT_TRUE(deletion->isVisible());
    {
        // With the worker held, the deletion is still running when Escape is pressed. Closing must
        // lower the flag and drop the preview at once, as no events are drained before the checks.
        WorkerGate deleting(*m_model);
        QTest::mouseClick(deletion->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(m_model->workflowStore().state().isDeletingWorkflow);
        QTest::keyClick(deletion, Qt::Key_Escape);
        EXPECT_FALSE(m_model->workflowStore().state().deleteWorkflowPresented);
        EXPECT_EQ(m_model->workflowStore().state().workflowDeletionPreview, std::nullopt);
    }
    // The gate is gone by now and the deletion can finish; waiting for it keeps it from running on
    // while the fixture takes down the model.
    EXPECT_TRUE(
        rootScreenEventually([this] { return !m_model->workflowStore().state().isDeletingWorkflow; }));
}

TEST_F(RootScreenTest, ProgressIsRefreshedEveryTwoSecondsWhileARunIsBusy) {
    // The loop's only timer waits between passes: while none is pending, a
    // refresh is under way. It writes the stored figures over the marker.
    const auto refreshing = [this] { return m_timers->pendingCount() == 0; };
    // 99 stands for stale figures. The stored count is 0, so reading 0 later proves that a refresh
    // wrote, and reading 99 proves that none did.
    const auto markFigures = [this] {
        m_model->pipelineStore().update([](PipelineStoreState& state) { state.queuedCount = 99; });
    };
    // The wait has to come before the comparison: while the refresh is under way the marker may
    // still be there.
    const auto refreshed = [&] {
        return rootScreenEventually([&] { return !refreshing(); }) &&
               m_model->pipelineStore().state().queuedCount == 0;
    };
    // Whether a refresh is under way once the timers moved on by `step`: the
    // gate holds its read, which left free may end before the timer returns.
    const auto refreshingAfter = [&](std::chrono::milliseconds step) {
        // Taken before the timers move, so that a refresh started by this step cannot end before
        // it is looked at. It is released on return, which is why `refreshed` can then wait for
        // the result.
        WorkerGate reading(*m_model);
        m_timers->advance(step);
        return refreshing();
    };
    EXPECT_FALSE(refreshing()) << "nothing busy at the first check";
    EXPECT_FALSE(refreshingAfter(2s));

    // Raising the flag does not start a refresh by itself; the pass already scheduled notices it.
    // The last pass was at the advance above, so 1999 ms is still short of the next one and 1 ms
    // more reaches it.
    m_model->pipelineStore().update([](PipelineStoreState& state) { state.isDigesting = true; });
    markFigures();
    EXPECT_FALSE(refreshingAfter(1999ms));
    EXPECT_TRUE(refreshingAfter(1ms)) << "a run that became busy is picked up within two seconds";
    EXPECT_TRUE(refreshed());
    markFigures();
    EXPECT_TRUE(refreshingAfter(2s));
    EXPECT_TRUE(refreshed());

    // Another workflow: the new loop refreshes at once, the old one is gone.
    markFigures();
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.selectedWorkflowID = "wf-2"; });
    drainEvents();
    EXPECT_TRUE(refreshed());
    // Exactly one timer is left. Two would mean that the loop of "wf-1" still runs beside the one
    // of "wf-2".
    EXPECT_EQ(m_timers->pendingCount(), 1u);
    markFigures();
    EXPECT_TRUE(refreshingAfter(2s));
    EXPECT_TRUE(refreshed());

    m_model->pipelineStore().update([](PipelineStoreState& state) { state.isDigesting = false; });
    markFigures();
    // Five passes, ten seconds in all, with nothing busy. The loop keeps its timer but must not
    // read, and the 99 checked below has to survive.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_FALSE(refreshingAfter(2s));
    }
    drainEvents();
    EXPECT_EQ(m_model->pipelineStore().state().queuedCount, 99);
}

TEST_F(RootScreenTest, WakingRefreshesTrackingEvenWhileLoading) {
    const auto syncing = [this] { return m_model->backgroundWork().topicTrackingSync.has_value(); };
    m_model->startup().update([](StartupState& state) { state.isBootstrappingApp = true; });
    drainEvents();
    EXPECT_EQ(frame().phase(), RootPhase::loading);
    // The first window shown may have made the application active meanwhile.
    ASSERT_TRUE(rootScreenEventually([&] { return !syncing(); }));
    // Read after the wait above, so a sync begun by showing the window is not taken for the one
    // that waking starts.
    const auto started = m_model->topicTrackingSync().startedSyncs();
    // The count is checked straight after the signal without draining events: the sync has to be
    // started by the time emit returns.
    emit m_wake->woke();
    EXPECT_EQ(m_model->topicTrackingSync().startedSyncs(), started + 1);
    // Lets the sync end before the fixture takes the model down.
    EXPECT_TRUE(rootScreenEventually([&] { return !syncing(); }));
}

TEST_F(RootScreenTest, ComingToTheForegroundRefreshesTrackingAndLeavingItDoesNot) {
    const auto syncing = [this] { return m_model->backgroundWork().topicTrackingSync.has_value(); };
    ASSERT_TRUE(rootScreenEventually([&] { return !syncing(); }));
    // A sync may end before the signal returns: count the ones started.
    const auto started = m_model->topicTrackingSync().startedSyncs();
    // Emitted by hand, so the result does not hang on the desktop giving the test window focus.
    // Inactive and Hidden must start nothing; Active must start exactly one sync.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(m_model->topicTrackingSync().startedSyncs(), started);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(m_model->topicTrackingSync().startedSyncs(), started + 1);
    EXPECT_TRUE(rootScreenEventually([&] { return !syncing(); }));
}

TEST_F(RootScreenTest, ReportAndOutputSettingsAutosaveOnAChangeButNotOnOpening) {
    auto& store = m_model->workflowStore();
    // Whether a delayed save was asked for since the last look.
    const auto scheduled = [&store] {
        const bool pending = store.workflowAutosaveTask() != nullptr;
        store.cancelWorkflowAutosave();
        return pending;
    };
    select(SidebarSection::research);
    EXPECT_FALSE(scheduled());
    // Other timers are pending too, such as the one of the progress loop, so the save's timer is
    // counted as one more than this number.
    const auto timersBefore = m_timers->pendingCount();
    m_model->research().update([](ResearchState& state) { state.researchTopics.push_back("T 细胞耗竭"); });
    drainEvents();
    // The save waits 600 ms of quiet.
    ASSERT_NE(store.workflowAutosaveTask(), nullptr);
    // 599 ms leaves the save waiting and 1 ms more fires it. The whole 600 ms stays below the
    // two-second progress pass, so that timer cannot disturb the count.
    m_timers->advance(599ms);
    EXPECT_EQ(m_timers->pendingCount(), timersBefore + 1);
    m_timers->advance(1ms);
    EXPECT_EQ(m_timers->pendingCount(), timersBefore);
    ASSERT_TRUE(rootScreenEventually([&] { return !store.state().isAutosaving; }));
    // Clears the task of the save just made, so the next look starts from none.
    store.cancelWorkflowAutosave();
    // A change the page does not save (a draft) schedules nothing.
    m_model->research().update([](ResearchState& state) { state.researchTopicDraft = "草稿"; });
    drainEvents();
    EXPECT_FALSE(scheduled());

    // Settings changed while another page is shown are not this page's edits.
    select(SidebarSection::outputs);
    m_model->research().update([](ResearchState& state) { state.fullTextAnalysisEnabled = true; });
    drainEvents();
    EXPECT_FALSE(scheduled());
    m_model->outputs().update([](OutputsState& state) { state.markdownEnabled = true; });
    drainEvents();
    EXPECT_TRUE(scheduled());

    // The full-text setting changed while this page was closed. Opening it must take the present
    // values as the starting point and not treat that difference as an edit.
    select(SidebarSection::research);
    EXPECT_FALSE(scheduled()) << "opening the page again saves nothing";
    // The batch size lives in the workflow store and not in the research state, yet it counts as
    // an edit of this page, so both stores have to be watched.
    m_model->workflowStore().update([](WorkflowStoreState& state) { state.batchSize = 9; });
    drainEvents();
    EXPECT_TRUE(scheduled());
}

TEST_F(RootScreenTest, SidebarChoicesMoveThePageAndTheTitle) {
    // The account row is clickable although it is in neither of the two page groups. One click
    // must move the stored section, the page shown and the title together.
    QTest::mouseClick(frame().sidebar()->row(SidebarSection::account), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::account);
    EXPECT_EQ(frame().pageSection(), SidebarSection::account);
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("课题 1 / 云端服务"));
}

TEST_F(RootScreenTest, AKeySavedInTheGuideDoesNotResurfaceAsABannerAfterTheGuide) {
    m_model->navigation().update([](NavigationState& state) { state.onboardingPresented = true; });
    drainEvents();
    ASSERT_EQ(frame().phase(), RootPhase::onboarding);
    // The guide's model step stores the typed key; the guide shows the outcome.
    m_model->messages().setStatusBannerMessage(std::string("Groq API Key 已更新。"));
    drainEvents();
    m_model->navigation().update([](NavigationState& state) { state.onboardingPresented = false; });
    drainEvents();
    ASSERT_EQ(frame().phase(), RootPhase::mainNavigation);
    // The message must be gone from the state as well, not merely kept out of the banner area, or
    // a later change could bring it back.
    EXPECT_TRUE(frame().bannerTexts().isEmpty());
    EXPECT_EQ(m_model->messages().currentStatusMessage(), std::nullopt);

    // What is reported from now on is shown as before.
    m_model->messages().setStatusBannerMessage(std::string("Groq API Key 已更新。"));
    drainEvents();
    EXPECT_EQ(frame().bannerTexts(), QStringList{QStringLiteral("Groq API Key 已更新。")});
}

TEST_F(RootScreenTest, AMessageReplacedAsTheGuideClosesIsShown) {
    m_model->navigation().update([](NavigationState& state) { state.onboardingPresented = true; });
    m_model->messages().setErrorBannerMessage(std::string("还不能完成引导：请先填写研究方向。"));
    drainEvents();
    // No events are drained between this message and the closing of the guide, so the screen
    // learns of both together. Clearing whatever is stored at that moment would lose this error;
    // only the message already seen in the guide may go.
    m_model->messages().setErrorBannerMessage(std::string("保存失败：磁盘已满。"));
    m_model->navigation().update([](NavigationState& state) { state.onboardingPresented = false; });
    drainEvents();
    EXPECT_EQ(frame().bannerTexts(), QStringList{QStringLiteral("保存失败：磁盘已满。")});
}

// Leaves out RootScreenTest's invented workflows: creating one here goes through the stored state,
// so the test loads that state itself.
class LiveRootScreenTest : public AppModelTest {};

TEST_F(LiveRootScreenTest, TwoQuickPressesOfCreateMakeOneWorkflowInTheState) {
    auto model = makeModel();
    // Past the guide: the window shows the pages, whose title names the workflow.
    auto& settings = model->services().database->settings();
    auto appSettings = settings.loadAppSettings();
    // Has to be saved before the reload below, which brings the stored state into the model.
    appSettings.onboardingCompleted = true;
    settings.saveAppSettings(appSettings);
    awaitTask(model->reload().reloadState());
    model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
    // The size is taken from the loaded state instead of being assumed, and the result is compared
    // as `before + 1`. At least one workflow is needed for switching back at the end.
    const auto before = model->workflowStore().state().workflows.size();
    ASSERT_GE(before, 1u);
    auto seams = RootScreenSeams{m_desktop, m_timers, std::make_shared<WakeNotifier>(),
                                 std::make_shared<CountingPageFactory>()};
    // Declared after the model, so it is destroyed before it.
    RootScreen view(*model, std::move(seams));
    view.resize(1120, 760);
    view.show();
    drainEvents();

    view.frame().sidebar()->newWorkflowAction()->trigger();
    drainEvents();
    auto* sheet = view.frame().createSheet();
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Oncology"));
    drainEvents();
    // Two clicks and a Return follow each other with no events drained in between, so the second
    // and third arrive before the first has been worked off. Only one may create a workflow.
    QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->actionButton(), Qt::LeftButton);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    // Both conditions are needed: the sheet has to be gone and the creation finished before the
    // list is counted.
    ASSERT_TRUE(rootScreenEventually(
        [&] { return !sheet->isVisible() && !model->workflowStore().state().isCreatingWorkflow; }));
    const auto& workflows = model->workflowStore().state().workflows;
    EXPECT_EQ(workflows.size(), before + 1);
    EXPECT_EQ(std::count_if(workflows.begin(), workflows.end(),
                            [](const WorkflowRecord& workflow) { return workflow.name == "Oncology"; }),
              1);
    // Creating a workflow also selects it and moves to the journals page, which the title below
    // confirms.
    EXPECT_EQ(model->navigation().state().selectedSection, SidebarSection::journals);
    EXPECT_EQ(view.frame().windowTitle(), QStringLiteral("Oncology / 文献订阅"));

    // The picker switches back through the state.
    const auto first = workflows.front().id;
    auto* picker = view.frame().sidebar()->workflowPicker();
    // The signal is emitted by hand because QComboBox sends `activated` for a user's choice only.
    // It does not move the current item, so the last check passes only if the new selection comes
    // back from the state.
    picker->activated(picker->findData(QString::fromStdString(first)));
    ASSERT_TRUE(
        rootScreenEventually([&] { return model->workflowStore().state().selectedWorkflowID == first; }));
    EXPECT_EQ(picker->currentData().toString(), QString::fromStdString(first));
}

// What counts is how far the boot clock gained on the monotonic one since the last look. Equal
// steps are no wake, however long; a lead of 14 - 10 = 4 s is still taken for a stall; an hour
// against 10 s is a sleep. A boot clock that falls behind reports nothing.
TEST(ClockJumpWakeNotifierTest, ReportsAWakeWhenTheBootClockRanAheadOfTheMonotonicOne) {
    struct Row {
        const char* name;
        std::chrono::milliseconds boot;
        std::chrono::milliseconds monotonic;
        bool woke;
    };
    const std::array rows{
        Row{"awake", 10s, 10s, false},
        Row{"a busy machine's delay", 14s, 14s, false},
        Row{"a short stall", 14s, 10s, false},
        Row{"slept an hour", 1h, 10s, true},
        Row{"boot clock read back in time", 0s, 10s, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        FakeStateTimers timers(clock);
        // The clocks start at 1000 s and 500 s, so a notifier that compared the readings
        // themselves, and not their advance, would report a wake in the "awake" row.
        std::chrono::nanoseconds boot{1'000'000'000'000}, monotonic{500'000'000'000};
        // Both readers capture by reference, so the additions below are what the notifier reads at
        // its next look.
        ClockJumpWakeNotifier notifier(
            timers, [&] { return boot; }, [&] { return monotonic; });
        int wakes = 0;
        QObject::connect(&notifier, &WakeNotifier::woke, [&] { ++wakes; });
        boot += row.boot;
        monotonic += row.monotonic;
        // Moves the fake timers by one interval whatever the row says; the clocks under test are
        // changed by hand above.
        timers.advance(ClockJumpWakeNotifier::lookInterval);
        EXPECT_EQ(wakes, row.woke ? 1 : 0);
        // The next look starts from the readings just taken.
        boot += 10s;
        monotonic += 10s;
        timers.advance(ClockJumpWakeNotifier::lookInterval);
        EXPECT_EQ(wakes, row.woke ? 1 : 0);
    }
}

} // namespace
} // namespace vellicor::test
