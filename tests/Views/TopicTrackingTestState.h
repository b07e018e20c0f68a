#pragma once

#include "Views/Sources/TopicTrackingPresenter.h"

#include <string>
#include <utility>
#include <vector>

namespace vellicor::test {

// The fields the question tracking page reads, held by value: the presenter
// test, the page test and the screenshot scenes set them and present
// `inputs()`.
struct TopicTrackingTestState {
    TopicTrackingState tracking;
    WorkflowStoreState workflows;
    JournalSubscriptionsState journals;
    SubscriptionRouteState routeState;

    TopicTrackingInputs inputs() const { return {tracking, workflows, journals, routeState}; }

    void selectWorkflow(std::string id) { workflows.selectedWorkflowID = std::move(id); }
    // The first sync has brought the account's topics.
    void signIn(std::vector<TrackingTopic> topics) {
        tracking.hasLoaded = true;
        tracking.snapshot = TrackingAgentSnapshot{"acct", std::move(topics)};
    }
};

} // namespace vellicor::test
