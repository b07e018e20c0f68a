#pragma once

#include "Views/Sources/SourcesPresenter.h"

#include <optional>
#include <string>
#include <utility>

namespace vellicor::test {

// The fields the journals page and its theme card read, held by value: the
// presenter tests, the page tests and the screenshot scenes set them and
// present `inputs()`.
struct SourcesTestState {
    WorkflowStoreState workflows;
    JournalSubscriptionsState journals;
    ThemeDraftsState themeDrafts;
    TopicCatalogState topicCatalog;
    SubscriptionRouteState routeState;
    std::optional<std::string> routeStatusText;
    std::optional<KeywordSubscription> keywordPreview;

    SourcesInputs inputs() const {
        return {workflows, journals, themeDrafts, topicCatalog, routeState, routeStatusText, keywordPreview};
    }
    ThemeCardInputs themeInputs() const { return inputs().theme(); }

    void selectWorkflow(std::string id) { workflows.selectedWorkflowID = std::move(id); }
    // The route and the line the state composes for it.
    void setRoute(SubscriptionRouteState route, std::optional<std::string> statusText = std::nullopt) {
        routeState = std::move(route);
        routeStatusText = std::move(statusText);
    }
};

} // namespace vellicor::test
