#pragma once

#include "Domain/SidebarSection.h"
#include "Domain/TrackingTopic.h"
#include "Shell/RowList.h"
#include "Views/Sources/TopicTrackingPresenter.h"

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vellicor {

class NavigationConcern;
class TopicTrackingActions;
class TopicTrackingSync;
class WorkspaceButton;
class WorkspaceLabel;
class WorkspacePanel;

// The "问题主动追踪" tab of the journals page: the tracked questions of the
// selected workflow as cards (state of the agent's latest check, imported
// and recommended counts, timing, and the edit, interval, remove and check
// controls), a sign-in or set-up panel when there is nothing to show, and
// the topic editor sheet for a new or an existing question. Everything it
// shows comes from `apply`; it stores nothing. Refreshes the tracking state
// each time it comes on screen. GUI thread only.
class TopicTrackingPage final : public QWidget {
    Q_OBJECT

public:
    // Builds the editor sheet for a new question (no topic) or for a topic.
    using EditorFactory = std::function<QDialog*(const std::optional<TrackingTopic>& topic, QWidget* parent)>;

    // What the page calls: the refresh, the agent actions on a card and the
    // sidebar section its links open.
    struct Actions {
        TopicTrackingSync& sync;
        TopicTrackingActions& topics;
        NavigationConcern& navigation;
    };

    TopicTrackingPage(Actions actions, EditorFactory editorFactory, QWidget* parent = nullptr);

    void apply(const TopicTrackingView& view);
    const TopicTrackingView& view() const { return m_view; }
    // The editor sheet on screen, if any.
    QDialog* sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildErrorLine(QVBoxLayout* column);
    void buildLoadingPanel(QVBoxLayout* column);
    void buildSignedOutPanel(QVBoxLayout* column);
    void buildSetUpPanel(QVBoxLayout* column);
    void buildCards(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);
    void rebuildCards();
    QWidget* makeCard(const TopicCardView& card);
    QHBoxLayout* makeCardHeader(const TopicCardView& card, WorkspacePanel* panel);
    QWidget* makeCardStatus(const TopicCardView& card, WorkspacePanel* panel);
    void openEditor(const std::optional<TrackingTopic>& topic);
    void showSection(SidebarSection section);

    Actions m_actions;
    EditorFactory m_editorFactory;
    TopicTrackingView m_view;
    bool m_applied = false;
    WorkspaceButton* m_refresh;
    QWidget* m_errorRow;
    WorkspaceLabel* m_error;
    WorkspacePanel* m_loadingPanel;
    WorkspacePanel* m_signedOutPanel;
    WorkspacePanel* m_setUpPanel;
    WorkspaceButton* m_setUp;
    QVBoxLayout* m_cards;
    RowList m_cardList;
    QWidget* m_footer;
    QPointer<QDialog> m_sheet;
};

} // namespace vellicor
