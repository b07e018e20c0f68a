// The question tracking tab: topic cards, the sign-in and set-up panels,
// and the topic editor sheet for a new, an existing and a saved question.
#include "ScreenshotScene.h"

#include "State/AppModel.h"
#include "Views/Sources/TopicTrackingPage.h"
#include "Views/Sources/TopicTrackingPresenter.h"
#include "Views/Sources/TrackingTopicSheet.h"
#include "Views/TopicTrackingTestState.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vellicor::screenshots {
namespace {

// Taken from the shared idle model, so the page's buttons have real targets while its content
// comes from the test state.
TopicTrackingPage::Actions pageActions() {
    auto& model = idleSceneModel();
    return {.sync = model.topicTrackingSync(),
            .topics = model.topicTrackingActions(),
            .navigation = model.navigation()};
}

TrackingTopicSheet::Actions editorActions() {
    return {.topics = idleSceneModel().topicTrackingActions()};
}

// The question, workflow and dates are fixed; a status adds a latest run, and std::nullopt leaves
// the topic without one. The interval is in hours: 168 is a week and 720 is thirty days.
TrackingTopic sceneTopic(std::string id, std::string name, std::optional<std::string> status,
                         std::int64_t interval) {
    TrackingTopic topic;
    topic.id = std::move(id);
    topic.name = std::move(name);
    topic.question = "预测加工理论能否为知觉实在论提供辩护？";
    topic.intervalHours = interval;
    topic.workflowId = "wf";
    topic.nextDue = "2026-12-31T01:00:00.000Z";
    if (status) {
        TrackingAgentRun run;
        // Reads topic.id, because the parameter id was moved from above. Topic t1 gets the run
        // run-t1.
        run.id = "run-" + topic.id;
        run.status = *status;
        run.createdAt = "2026-12-01T08:05:00.000Z";
        run.recommendedCount = 6;
        topic.latestRun = run;
    }
    return topic;
}

QWidget* pageScene(const test::TopicTrackingTestState& state) {
    auto* page = new TopicTrackingPage(pageActions(), {});
    page->setContentsMargins(28, 28, 28, 28);
    // UTC is passed in place of the machine's own zone, so 01:00Z reads the same in the pictures
    // wherever they are drawn.
    page->apply(TopicTrackingPresenter::present(state.inputs(), QTimeZone::utc()));
    return page;
}

// As typing does.
void typeName(QWidget* sheet, const QString& name) {
    // Found by object name, so renaming the field in the sheet means renaming it here as well.
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("trackingName"));
    field->setText(name);
    // setText() emits textChanged but not textEdited, which Qt keeps for the user's own typing.
    // The signal is sent by hand so that the sheet takes the name as typed.
    emit field->textEdited(name);
}

// A loaded tracking workflow without a snapshot; each scene adds its own, and may replace the
// route.
test::TopicTrackingTestState signedInState() {
    test::TopicTrackingTestState state;
    state.selectWorkflow("wf");
    state.routeState = SubscriptionRouteState::single(SubscriptionRouteKind::tracking);
    state.tracking.hasLoaded = true;
    return state;
}

} // namespace

std::vector<ScreenshotScene> trackingScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({QStringLiteral("tracking-topics"), QSize(900, 760), [] {
                          auto state = signedInState();
                          // One topic is running and one ended partially, so the two cards show
                          // different run states.
                          state.tracking.snapshot = TrackingAgentSnapshot{
                              "acct",
                              {sceneTopic("t1", "预测心智", std::string("running"), 720),
                               sceneTopic("t2", "具身认知", std::string("partial"), 0)}};
                          // Keyed by topic id: t1 has 18 imported papers, and t2 has no entry.
                          state.tracking.importedCounts = {{"t1", 18}};
                          // Set beside a filled snapshot, so the picture has the message and the
                          // cards together.
                          state.tracking.errorMessage = "云端追踪暂不可用（503）。";
                          return pageScene(state);
                      }});
    scenes.push_back({QStringLiteral("tracking-signed-out"), QSize(900, 360), [] {
                          // Starts from a bare state, without the workflow, route and snapshot the
                          // other page scenes have. Loading still counts as finished.
                          test::TopicTrackingTestState state;
                          state.tracking.hasLoaded = true;
                          return pageScene(state);
                      }});
    scenes.push_back({QStringLiteral("tracking-set-up"), QSize(900, 360), [] {
                          auto state = signedInState();
                          // Replaces the tracking route from signedInState, and the snapshot names
                          // an account with an empty topic list.
                          state.routeState = SubscriptionRouteState::none();
                          state.tracking.snapshot = TrackingAgentSnapshot{"acct", {}};
                          return pageScene(state);
                      }});
    scenes.push_back({QStringLiteral("tracking-editor-new"), QSize(), [] {
                          auto* sheet =
                              new TrackingTopicSheet(editorActions(), std::nullopt,
                                                     {false, std::nullopt, QStringLiteral("心灵哲学")});
                          typeName(sheet, QStringLiteral("预测心智与实在论"));
                          return static_cast<QWidget*>(sheet);
                      }});
    scenes.push_back(
        {QStringLiteral("tracking-editor-edit"), QSize(), [] {
             // The card's name is shorter than the one in the configuration loaded below, so the
             // picture tells whether the loaded values reached the fields. The interval is 168
             // hours in both.
             auto topic = sceneTopic("t1", "预测心智", std::string("succeeded"), 168);
             auto* sheet = new TrackingTopicSheet(editorActions(), topic,
                                                  {false, std::nullopt, QStringLiteral("心灵哲学")});
             // The stored question as the agent answers it.
             sheet->configurationLoaded(
                 {TrackingTopicConfiguration{"预测心智与实在论", "预测加工理论能否为知觉实在论提供辩护？",
                                             "贝叶斯大脑；自由能原理", "纯计算神经科学建模", 168},
                  std::nullopt});
             return static_cast<QWidget*>(sheet);
         }});
    scenes.push_back({QStringLiteral("tracking-editor-retry"), QSize(), [] {
                          auto* sheet = new TrackingTopicSheet(
                              editorActions(), std::nullopt,
                              {false, std::string("云端追踪暂不可用（503）。"), QStringLiteral("心灵哲学")});
                          typeName(sheet, QStringLiteral("预测心智与实在论"));
                          // Unlike the name, this needs no extra signal, as setPlainText() emits
                          // textChanged itself.
                          sheet->findChild<QPlainTextEdit*>(QStringLiteral("trackingQuestion"))
                              ->setPlainText(QStringLiteral("预测加工理论能否为知觉实在论提供辩护？"));
                          // Created, but its first check failed: only that is offered again.
                          sheet->findChild<QAbstractButton*>(QStringLiteral("saveTrackingTopic"))->click();
                          // Plays the end of the save that the click began, so it has to follow
                          // it. The result is no success, yet it carries the id of the created
                          // topic. The name and question go in before the click because click()
                          // does nothing on a disabled button.
                          sheet->saveEnded({false, std::string("topic-9")});
                          return static_cast<QWidget*>(sheet);
                      }});
    return scenes;
}

} // namespace vellicor::screenshots
