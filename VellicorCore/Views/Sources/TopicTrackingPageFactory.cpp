#include "Views/Sources/TopicTrackingPageFactory.h"

#include "Shell/ViewText.h"
#include "State/AppModel.h"
#include "Views/FollowState.h"
#include "Views/Sources/AppModelTopicTrackingOperations.h"
#include "Views/Sources/TopicTrackingPage.h"
#include "Views/Sources/TrackingTopicEditor.h"

#include <memory>

#include <QPointer>

namespace vellicor {

namespace {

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
    // The operations live as long as the page: the connection to its end holds them.
    auto operations = std::make_shared<AppModelTopicTrackingOperations>(model);
    QPointer<AppModel> state(&model);
    auto editors = [operations, state](const std::optional<TrackingTopic>& topic,
                                       QWidget* owner) -> QDialog* {
        if (!state) {
            return nullptr;
        }
        return new TrackingTopicEditor(*operations, topic, editorContext(*state), owner);
    };
    auto* page = new TopicTrackingPage(*operations, editors, parent);
    QObject::connect(page, &QObject::destroyed, [operations] {});
    followState(model, page, [page](AppModel& app) {
        page->apply(TopicTrackingPresenter::present(TopicTrackingSnapshot::of(app)));
        if (auto* sheet = qobject_cast<TrackingTopicEditor*>(page->sheet())) {
            sheet->setContext(editorContext(app));
        }
    });
    return page;
}

} // namespace vellicor
