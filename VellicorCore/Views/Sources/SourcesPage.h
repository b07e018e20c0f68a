#pragma once

#include "Domain/WorkflowRules.h"
#include "Views/Sources/SourcesPresenter.h"
#include "Views/Sources/SubscriptionComposerCard.h"

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vellicor {

class WorkspaceLabel;
class WorkspaceTabs;

// The journals page: one tab per subscription route, the tabs of routes the
// selected workflow cannot take disabled, a status line about the routes,
// and below it the open route's editor. The open tab is this page's own:
// chosen by the route rule when the page is built, when another workflow is
// selected and when the route state makes it impossible; otherwise only the
// user changes it. A tab change builds a new editor. GUI thread only.
class SourcesPage final : public QWidget {
    Q_OBJECT
public:
    // Builds the content of the tracking tab (owned by the page once returned).
    using TrackingContentFactory = std::function<QWidget*()>;

    // What the page calls: the open route's composer does every edit.
    using Actions = SubscriptionComposerCard::Actions;

    SourcesPage(Actions actions, TrackingContentFactory tracking, QWidget* parent = nullptr);

    // Draws the open tab; keeps the views of both composer routes so that
    // a tab the user opens is drawn at once, until the state changes again.
    void apply(const SourcesInputs& in);

    SubscriptionRouteKind openTab() const { return m_tab; }
    // Null while the tracking tab is open.
    SubscriptionComposerCard* composer() const { return m_composer; }

private:
    void openTab(SubscriptionRouteKind tab);
    void rebuildContent();
    void redraw();

    Actions m_actions;
    TrackingContentFactory m_tracking;
    SubscriptionRouteKind m_tab = SubscriptionRouteKind::journal;
    // What the last apply showed: the workflow, its route and the view of
    // each composer route.
    struct Shown {
        std::optional<std::string> workflowID;
        SubscriptionRouteState routeState;
        SourcesPageView journalView;
        SourcesPageView themeView;
    };
    std::optional<Shown> m_shown;
    bool m_contentBuilt = false;

    WorkspaceTabs* m_tabs = nullptr;
    WorkspaceLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    SubscriptionComposerCard* m_composer = nullptr;
};

} // namespace vellicor
