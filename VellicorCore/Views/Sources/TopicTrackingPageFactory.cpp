/*
 * Joins the tracking page to the application model. The page gets the model's actions and an
 * editor factory, and a follower turns the model's state into a view for `apply`. The same
 * follower hands an open editor sheet a new context, so page and sheet are updated in one step.
 */
#include "Views/Sources/TopicTrackingPageFactory.h"

#include "Shell/ViewText.h"
#include "State/AppModel.h"
#include "Views/FollowState.h"
#include "Views/Sources/TopicTrackingPage.h"
#include "Views/Sources/TrackingTopicEditor.h"

namespace vellicor {

namespace {

// Used both when a sheet is created and when it is updated, so the two fill the same fields. With
// no workflow selected, `workflowName` keeps its default.
TrackingTopicEditorContext editorContext(AppModel& model) {
    TrackingTopicEditorContext context;
    const auto tracking = model.trackingCalls().trackingState();
    context.isPerformingAction = tracking.isPerformingAction;
    context.storeError = tracking.errorMessage;
    if (const auto workflow = model.workflowStore().state().selectedWorkflow()) {
        context.workflowName = viewText(workflow->name);
    }
    return context;
}

} // namespace

QWidget* makeTopicTrackingPage(AppModel& model, QWidget* parent) {
    // The page is built only while the state exists, and the state outlives the window.
    auto editors = [&model](const std::optional<TrackingTopic>& topic, QWidget* owner) -> QDialog* {
        // The context is read when the sheet is opened, not when the page is built.
        return new TrackingTopicEditor({.topics = model.topicTrackingActions()}, topic, editorContext(model),
                                       owner);
    };
    auto* page = new TopicTrackingPage({.sync = model.topicTrackingSync(),
                                        .topics = model.topicTrackingActions(),
                                        .navigation = model.navigation()},
                                       editors, parent);
    followState(model, page, [page](AppModel& app) {
        page->apply(TopicTrackingPresenter::present(TopicTrackingSnapshot::of(app)));
        // The cast gives null when no sheet is open, which skips the update.
        if (auto* sheet = qobject_cast<TrackingTopicEditor*>(page->sheet())) {
            sheet->setContext(editorContext(app));
        }
    });
    return page;
}

} // namespace vellicor
