/*
 * Presses the controls of the topic tracking page and its editor sheet, then checks what they draw
 * and which requests reach the loopback agent. One test applies views presented from hand-made
 * state, while its presses still go to a real model. The others build the page on that model, so a
 * press travels to the agent and the outcome comes back through the store to the cards. All share
 * a fixture that signs in and selects a workflow before a page exists. Requests end
 * asynchronously, so the tests wait for a visible result or for the action flag to fall.
 */
#include "StateSupport/AppModelTestSupport.h"

#include "Cloud/AccountService.h"
#include "Cloud/TopicTrackingStore.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "State/TopicTrackingActions.h"
#include "State/TopicTrackingSync.h"
#include "Storage/AppDatabase.h"
#include "Storage/WorkflowRepository.h"
#include "Views/Sources/TopicTrackingPage.h"
#include "Views/Sources/TrackingTopicSheet.h"
#include "Views/ViewsPageFactory.h"

#include "StateSupport/AwaitTask.h"
#include "StateSupport/FakeTrackingAgent.h"
#include "Views/TopicTrackingTestState.h"

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor::test {
namespace {

// The id must match the topic the test adds to the agent, or presses on this card would name a
// topic the agent lacks. The workflow id must match the one selected in the view state, or the
// presenter leaves the card out.
TrackingTopic queuedTopic() {
    TrackingTopic topic;
    topic.id = "t1";
    topic.name = "预测心智";
    topic.question = "预测加工如何解释知觉？";
    topic.intervalHours = 720;
    topic.workflowId = "wf";
    topic.latestRun = TrackingAgentRun{};
    topic.latestRun->id = "run-1";
    topic.latestRun->status = "queued";
    return topic;
}

// A real state signed in to the loopback agent, with one workflow selected.
class TopicTrackingStateTest : public AppModelTest {
protected:
    TopicTrackingStateTest() {
        m_model = makeModel();
        awaitTask(m_model->reload().reloadState());
        m_model->services().accountService->authenticate("me@example.org", "secret-pass", std::nullopt,
                                                         false);
        // The workflow is written straight to the database, so the model has to reload once more
        // before it can switch to it.
        const auto created = m_model->services().database->workflows().createWorkflow("心灵哲学");
        m_workflowID = created.id;
        awaitTask(m_model->reload().reloadState());
        awaitTask(m_model->workflowLifecycle().switchWorkflowNow(created.id));
    }
    ~TopicTrackingStateTest() override {
        // The page goes before the model because its actions lead into the model's objects.
        // Draining last lets events still queued by either run out before the next test.
        m_page.reset();
        m_model.reset();
        drainEvents();
    }

    // Built from the base class's server before the constructor body runs, so the agent is in
    // place when the model is made and signs in.
    FakeTrackingAgent m_agent{m_server};
    std::unique_ptr<AppModel> m_model;
    std::string m_workflowID;
    // Set only by the live tests. The page-alone test keeps its page on the stack, where it ends
    // before the model does.
    std::unique_ptr<QWidget> m_page;
};

// The page alone, drawing the views it is given; its presses act on the state.
class TopicTrackingPageTest : public TopicTrackingStateTest {
protected:
    // These are the model's own sync, topic actions and navigation, so a press on a hand-made view
    // still changes the real state and sends real requests.
    TopicTrackingPage::Actions actions() {
        return {.sync = m_model->topicTrackingSync(),
                .topics = m_model->topicTrackingActions(),
                .navigation = m_model->navigation()};
    }
    // The agent action under way has ended.
    void settle() {
        // If the flag is not up yet the wait ends at once, so call this right after a press that
        // starts an action.
        QTRY_VERIFY(!m_model->topicTrackingStore().state().isPerformingAction);
        drainEvents();
    }
};

// The page and its editor over a real state and the loopback agent.
class TopicTrackingLiveTest : public TopicTrackingStateTest {
protected:
    TopicTrackingLiveTest() {
        m_page.reset(makeTopicTrackingPage(*m_model));
        m_page->show();
    }

    // The cast is unchecked and holds because the constructor puts the tracking page here.
    TopicTrackingPage* page() const { return static_cast<TopicTrackingPage*>(m_page.get()); }
    // Null when no sheet is open or the dialog is of another type. Assert it before calling
    // saveButton(), which dereferences it.
    TrackingTopicSheet* sheet() const { return qobject_cast<TrackingTopicSheet*>(page()->sheet()); }
    QAbstractButton* saveButton() const {
        return sheet()->findChild<QAbstractButton*>(QStringLiteral("saveTrackingTopic"));
    }
};

TEST_F(TopicTrackingPageTest, ControlsFollowTheViewAndActOnTheState) {
    m_agent.addTopic(trackedTopic("t1", m_workflowID));
    awaitTask(m_model->topicTrackingSync().refreshTopicTracking());
    drainEvents();
    QStringList editors;
    // Stands in for the editor: it notes which topic was asked for and returns no dialog, so a
    // press on edit can be checked without opening a sheet.
    TopicTrackingPage page(actions(), [&](const std::optional<TrackingTopic>& topic, QWidget*) -> QDialog* {
        editors << (topic ? QString::fromStdString(topic->id) : QStringLiteral("new"));
        return nullptr;
    });
    // Counted before show(), since the refresh above has already polled the agent.
    const auto polls = m_agent.count("GET agent");
    page.show();
    QTRY_VERIFY(m_agent.count("GET agent") == polls + 1);
    // The wait above ends at the first extra poll. Draining and counting again is what would catch
    // a second one.
    drainEvents();
    EXPECT_EQ(m_agent.count("GET agent"), polls + 1) << "coming on screen refreshes once";
    // The store has already loaded, but no view has been applied yet, so the page still shows its
    // loading panel.
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("trackingLoadingPanel"))->isVisible());

    TopicTrackingTestState signedOut;
    // Without this the presenter would choose the loading panel instead of the signed-out one.
    signedOut.tracking.hasLoaded = true;
    page.apply(TopicTrackingPresenter::present(signedOut.inputs()));
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("trackingLoadingPanel"))->isVisible());
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("trackingFooter"))->isVisible());
    QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("goToCloudService")), Qt::LeftButton);
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::account);

    TopicTrackingTestState listed;
    listed.selectWorkflow("wf");
    listed.signIn({queuedTopic()});
    page.apply(TopicTrackingPresenter::present(listed.inputs()));
    QTest::qWait(0);
    auto* card = page.findChild<QWidget*>(QStringLiteral("topicCard-t1"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<WorkspaceBadge*>(QStringLiteral("topicStatus"))->text(),
              QStringLiteral("等待执行"));
    auto* check = card->findChild<QAbstractButton*>(QStringLiteral("checkTopic"));
    EXPECT_EQ(check->text(), QStringLiteral("正在检查"));
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(card->findChild<QAbstractButton*>(QStringLiteral("editTopic"))->isEnabled());
    EXPECT_FALSE(card->findChild<QAbstractButton*>(QStringLiteral("removeTopic"))->isEnabled());
    // A run under way locks edit, remove and check, but the interval may still be changed.
    auto* interval = card->findChild<QAbstractButton*>(QStringLiteral("topicInterval"));
    EXPECT_TRUE(interval->isEnabled());
    EXPECT_EQ(interval->text(), QStringLiteral("每月"));
    // Triggers the menu's action directly, so no popup has to be opened.
    card->findChild<QAction*>(QStringLiteral("intervalManual"))->trigger();
    settle();
    // Manual checking is sent as an interval of 0 hours. The inner parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(m_agent.bodies("POST topics/t1/schedule"), std::vector<Json>{(Json{{"interval_hours", 0}})});
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("trackingFooter"))->isVisible());

    auto finished = queuedTopic();
    finished.latestRun->status = "failed";
    // Only the test's own state changes here. The card follows at the next apply(), with the
    // failed run and the error message drawn side by side.
    listed.tracking.snapshot = TrackingAgentSnapshot{"acct", {finished}};
    listed.tracking.errorMessage = "额度不足";
    page.apply(TopicTrackingPresenter::present(listed.inputs()));
    QTest::qWait(0);
    // Looked up afresh, because applying a view may replace the card and leave the earlier pointer
    // dangling.
    card = page.findChild<QWidget*>(QStringLiteral("topicCard-t1"));
    ASSERT_TRUE(card);
    check = card->findChild<QAbstractButton*>(QStringLiteral("checkTopic"));
    EXPECT_EQ(check->text(), QStringLiteral("继续检查"));
    // A failed run is continued, with a request key of its own.
    QTest::mouseClick(check, Qt::LeftButton);
    settle();
    const auto resumed = m_agent.bodies("POST runs/run-1/resume");
    // An assertion that stops the test, since front() below needs an element.
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_FALSE(resumed.front()["request_key"].get<std::string>().empty());
    // Continuing reuses run-1, so no new run may be requested for the topic.
    EXPECT_EQ(m_agent.count("POST topics/t1/runs"), 0u);
    // No view has been applied since the card was found, so the same pointer serves for this press
    // and the edit press below.
    QTest::mouseClick(card->findChild<QAbstractButton*>(QStringLiteral("removeTopic")), Qt::LeftButton);
    settle();
    EXPECT_EQ(m_agent.count("POST topics/t1/archive"), 1u);
    QTest::mouseClick(card->findChild<QAbstractButton*>(QStringLiteral("editTopic")), Qt::LeftButton);
    EXPECT_EQ(editors, QStringList{QStringLiteral("t1")});
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("trackingErrorRow"))->isVisible());
    EXPECT_EQ(page.findChild<WorkspaceLabel*>(QStringLiteral("trackingError"))->text(),
              QStringLiteral("额度不足"));
    QTest::mouseClick(page.findChild<QAbstractButton*>(QStringLiteral("openPaperDatabase")), Qt::LeftButton);
    EXPECT_EQ(m_model->navigation().state().selectedSection, SidebarSection::database);
}

TEST_F(TopicTrackingLiveTest, ANewQuestionIsCreatedStartedAndShownAsACard) {
    auto* setUp = page()->findChild<QAbstractButton*>(QStringLiteral("setUpQuestion"));
    // The button becomes usable only after the page's first refresh has ended, so the press has to
    // wait for it.
    QTRY_VERIFY(setUp->isVisible() && setUp->isEnabled());
    QTest::mouseClick(setUp, Qt::LeftButton);
    ASSERT_TRUE(sheet());
    EXPECT_FALSE(saveButton()->isEnabled());
    auto* name = sheet()->findChild<QLineEdit*>(QStringLiteral("trackingName"));
    name->setText(QStringLiteral("预测心智"));
    // QLineEdit does not emit textEdited for setText(), so the signal of a typing user is sent by
    // hand. The question box needs no such help.
    emit name->textEdited(name->text());
    sheet()
        ->findChild<QPlainTextEdit*>(QStringLiteral("trackingQuestion"))
        ->setPlainText(QStringLiteral("预测加工如何解释知觉？"));
    ASSERT_TRUE(saveButton()->isEnabled());
    EXPECT_EQ(saveButton()->text(), QStringLiteral("保存并开始"));

    // The first check fails once: the topic stays, and only the check is asked again.
    m_agent.script("POST topics/topic-new-1/runs", 503, "{}");
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // The new title shows that the topic was stored and only its check is missing. The form is
    // locked from here on, so a retry cannot carry changed text.
    QTRY_COMPARE(saveButton()->text(), QStringLiteral("重新启动检查"));
    EXPECT_FALSE(sheet()->findChild<QWidget*>(QStringLiteral("trackingForm"))->isEnabled());
    // The scripted answer has no detail text, so the message is the general one with the status
    // code in it.
    EXPECT_EQ(sheet()->findChild<WorkspaceLabel*>(QStringLiteral("trackingEditorError"))->text(),
              QStringLiteral("云端追踪暂不可用（503）。"));
    // This count takes in the request for the run below topics as well: 1 creation + 1 check = 2.
    // The bodies call further down yields the creation alone.
    EXPECT_EQ(m_agent.count("POST topics"), 2u) << "the creation and its first check";

    // Taken before the press. It turns null once the dialog is destroyed, so the wait below proves
    // that the sheet has closed and gone.
    QPointer<QDialog> editor(sheet());
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!editor);
    // The failed check and its retry make 2, while the creation stays at 1: retrying must not
    // store the question twice.
    EXPECT_EQ(m_agent.count("POST topics/topic-new-1/runs"), 2u);
    EXPECT_EQ(m_agent.bodies("POST topics").size(), 1u);
    const auto body = m_agent.bodies("POST topics/topic-new-1/runs").back();
    EXPECT_FALSE(body["request_key"].get<std::string>().empty());

    QTRY_VERIFY(page()->findChild<QWidget*>(QStringLiteral("topicCard-topic-new-1")));
    auto* card = page()->findChild<QWidget*>(QStringLiteral("topicCard-topic-new-1"));
    EXPECT_EQ(card->findChild<WorkspaceBadge*>(QStringLiteral("topicStatus"))->text(),
              QStringLiteral("等待执行"));
    EXPECT_FALSE(m_model->topicTrackingStore().state().isPerformingAction);
}

TEST_F(TopicTrackingLiveTest, EditingLoadsTheStoredQuestionAndSendsTheChange) {
    auto topic = trackedTopic("t1", m_workflowID);
    topic.include = "贝叶斯";
    topic.intervalHours = 168;
    m_agent.addTopic(topic);
    // The page was shown before the topic was added, so its own first refresh may have missed it.
    awaitTask(m_model->topicTrackingSync().refreshTopicTracking());
    QTRY_VERIFY(page()->findChild<QWidget*>(QStringLiteral("topicCard-t1")));
    auto* card = page()->findChild<QWidget*>(QStringLiteral("topicCard-t1"));
    QTest::mouseClick(card->findChild<QAbstractButton*>(QStringLiteral("editTopic")), Qt::LeftButton);
    ASSERT_TRUE(sheet());
    // The sheet opens first and is filled later, so the stored text has to be waited for.
    QTRY_COMPARE(sheet()->findChild<QPlainTextEdit*>(QStringLiteral("trackingInclude"))->toPlainText(),
                 QStringLiteral("贝叶斯"));
    auto* interval = sheet()->findChild<WorkspaceSegmentedControl*>(QStringLiteral("trackingInterval"));
    EXPECT_EQ(interval->selection(), QStringLiteral("168"));
    // The two regular choices and the stored 168 hours, which is neither of them and gets a
    // segment of its own.
    EXPECT_EQ(interval->options().size(), 3);
    // Every segment is wide enough for its whole text ("每月（30 天）" was cut).
    const auto segmentsFit = [interval] {
        for (const auto& option : interval->options()) {
            const auto* segment = interval->choiceButton(option.value);
            if (!segment || segment->width() < segment->sizeHint().width()) {
                return false;
            }
        }
        return true;
    };
    // Widths settle only when the layout has run in the event loop, so the check is repeated until
    // it holds or times out.
    EXPECT_TRUE(QTest::qWaitFor(segmentsFit));
    QTest::mouseClick(interval->choiceButton(QStringLiteral("720")), Qt::LeftButton);
    // With 720 picked, the extra 168-hour segment is dropped and 3 options become 2.
    EXPECT_EQ(interval->options().size(), 2);
    EXPECT_TRUE(QTest::qWaitFor(segmentsFit));
    EXPECT_EQ(saveButton()->text(), QStringLiteral("保存修改"));

    QPointer<QDialog> editor(sheet());
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!editor);
    const auto bodies = m_agent.bodies("POST topics/t1/edit");
    ASSERT_EQ(bodies.size(), 1u);
    // An edit sends the whole question, unchanged fields included. Only the interval differs from
    // what was stored, 168 having become 720.
    EXPECT_EQ(bodies.front(), (Json{{"name", "预测心智"},
                                    {"question", "预测加工如何解释知觉？"},
                                    {"include", "贝叶斯"},
                                    {"exclude", ""},
                                    {"interval_hours", 720}}));
}

TEST_F(TopicTrackingLiveTest, AFailingArchiveKeepsTheCardAndShowsTheMessage) {
    m_agent.addTopic(trackedTopic("t1", m_workflowID));
    awaitTask(m_model->topicTrackingSync().refreshTopicTracking());
    QTRY_VERIFY(page()->findChild<QWidget*>(QStringLiteral("topicCard-t1")));
    // Unlike the bare 503 above, this answer carries a detail text, which the page must show word
    // for word.
    m_agent.script("POST topics/t1/archive", 409, R"({"detail":"检查进行中，暂不能移除。"})");
    auto* card = page()->findChild<QWidget*>(QStringLiteral("topicCard-t1"));
    QTest::mouseClick(card->findChild<QAbstractButton*>(QStringLiteral("removeTopic")), Qt::LeftButton);
    QTRY_COMPARE(page()->findChild<WorkspaceLabel*>(QStringLiteral("trackingError"))->text(),
                 QStringLiteral("检查进行中，暂不能移除。"));
    // The flag must fall after a failure too, or the page's controls would stay disabled.
    EXPECT_FALSE(m_model->topicTrackingStore().state().isPerformingAction);
    EXPECT_TRUE(page()->findChild<QWidget*>(QStringLiteral("topicCard-t1")));
}

} // namespace
} // namespace vellicor::test
