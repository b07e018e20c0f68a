/*
 * Decides which subscription route is open and hosts that route's content in the scroll area.
 * State enters through apply, which stores the presented views in m_shown, picks a tab by the
 * presenter's rules, rebuilds the content if needed and redraws. A click on a tab goes through
 * openTab to the same rebuild and redraw, using the stored views. Until the first apply the scroll
 * area is empty and openTab refuses to switch.
 */
#include "Views/Sources/SourcesPage.h"

#include "Platform/EnumText.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "Views/Sources/SubscriptionComposerCard.h"

#include <QList>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The text that identifies a tab in the tab bar; the activated handler maps it back by comparing
// it with the text of the three kinds.
QString sourcesPageRouteValue(SubscriptionRouteKind kind) {
    return viewText(enumText(kind));
}

} // namespace

SourcesPage::SourcesPage(Actions actions, TrackingContentFactory tracking, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_tracking(std::move(tracking)) {
    setObjectName(QStringLiteral("sourcesPage"));
    auto* layout = new QVBoxLayout(this);
    // The frame insets every page; a margin of its own would set this title
    // apart from the other pages'.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new WorkspacePageHeader(QStringLiteral("文献订阅"),
                                              QStringLiteral("每个工作流从三种订阅方式中选择一种。")));
    m_tabs = new WorkspaceTabs;
    m_tabs->setObjectName(QStringLiteral("sourcesTabs"));
    connect(m_tabs, &WorkspaceTabs::activated, this, [this](const QString& value) {
        for (const auto kind : {SubscriptionRouteKind::journal, SubscriptionRouteKind::theme,
                                SubscriptionRouteKind::tracking}) {
            if (sourcesPageRouteValue(kind) == value) {
                openTab(kind);
            }
        }
    });
    layout->addWidget(m_tabs);
    m_status = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption);
    m_status->setObjectName(QStringLiteral("routeStatus"));
    m_status->setWordWrap(true);
    m_status->setVisible(false);
    layout->addWidget(m_status);
    m_scroll = new WorkspaceScrollArea(Qt::ScrollBarAlwaysOn);
    m_scroll->setObjectName(QStringLiteral("sourcesScroll"));
    layout->addWidget(m_scroll, 1);
}

void SourcesPage::apply(const SourcesInputs& in) {
    // Both flags compare with the previous apply, so they must be read before m_shown is
    // overwritten.
    const bool first = !m_shown;
    const auto& workflowID = in.workflows.selectedWorkflowID;
    const bool workflowChanged = !first && m_shown->workflowID != workflowID;
    m_shown = Shown{workflowID, in.routeState, SourcesPresenter::present(in, SubscriptionRouteKind::journal),
                    SourcesPresenter::present(in, SubscriptionRouteKind::theme)};
    auto tab = m_tab;
    // A tab the user chose survives an apply as long as the workflow is the same and the route can
    // still be opened. With the theme tab open, a change from no route to a single journal route
    // makes canOpen false, and the page moves to journal.
    if (first || workflowChanged || !SourcesPresenter::canOpen(in.routeState, m_tab)) {
        tab = SourcesPresenter::routeToOpen(in.routeState);
    }
    // m_tab starts as journal, so when the first apply also picks journal only m_contentBuilt gets
    // the content built.
    if (tab != m_tab || !m_contentBuilt) {
        m_tab = tab;
        rebuildContent();
    }
    redraw();
}

void SourcesPage::openTab(SubscriptionRouteKind tab) {
    if (!m_shown || tab == m_tab || !SourcesPresenter::canOpen(m_shown->routeState, tab)) {
        // A refused tab keeps the open one marked.
        m_tabs->setSelection(sourcesPageRouteValue(m_tab));
        return;
    }
    m_tab = tab;
    rebuildContent();
    redraw();
}

void SourcesPage::rebuildContent() {
    m_contentBuilt = true;
    // The old editor and its local state go with the tab.
    if (auto* old = m_scroll->takeWidget()) {
        // setWidget would delete the old widget at once. Taking it out and deleting it later keeps
        // it alive if one of its own signals is still being handled.
        old->deleteLater();
    }
    // Cleared before the tracking branch returns, so that redraw does not touch the editor that is
    // going away.
    m_composer = nullptr;
    if (m_tab == SubscriptionRouteKind::tracking) {
        m_scroll->setWidget(m_tracking ? m_tracking() : new QWidget);
        return;
    }
    m_composer = new SubscriptionComposerCard(m_actions, m_tab, 280);
    m_scroll->setWidget(m_composer);
}

void SourcesPage::redraw() {
    if (!m_shown) {
        return;
    }
    // The tabs and the status line are the same in every view; the tracking
    // tab has no composer.
    const auto& view = m_tab == SubscriptionRouteKind::theme ? m_shown->themeView : m_shown->journalView;
    QList<WorkspaceChoice> options;
    for (const auto& tab : view.tabs) {
        options.append({sourcesPageRouteValue(tab.route), tab.title, tab.enabled});
    }
    if (options != m_tabs->options()) {
        m_tabs->setOptions(options);
    }
    m_tabs->setSelection(sourcesPageRouteValue(m_tab));
    m_status->setVisible(view.statusText.has_value());
    m_status->setText(view.statusText.value_or(QString()));
    m_status->setInk(view.statusWarns ? WorkspaceTheme::orange() : WorkspaceTheme::secondary());
    if (m_composer) {
        m_composer->apply(view);
    }
}

} // namespace vellicor
