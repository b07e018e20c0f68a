#pragma once

#include "Domain/TrackingTopic.h"
#include "Shell/WorkspaceSheet.h"
#include "State/TopicTrackingActions.h"
#include "Views/Sources/TrackingTopicEditorPresenter.h"

#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace vellicor {

class WorkspaceButton;
class WorkspaceLabel;
class WorkspacePageHeader;
class WorkspacePanel;
class WorkspaceSegmentedControl;

// What the topic editor reads of the application state.
struct TrackingTopicEditorContext {
    bool isPerformingAction = false;
    std::optional<std::string> storeError;
    std::optional<QString> workflowName;

    bool operator==(const TrackingTopicEditorContext&) const = default;
};

// The sheet in which the user sets up the research question the cloud
// agent follows for the selected workflow, or changes an existing one. An
// existing topic's stored configuration is loaded first (the form locked
// meanwhile); a new question is created, bound and sent for its first check;
// when only that check failed, the sheet offers to ask for it again and
// nothing else. A successful save closes the sheet; "取消" (Escape) closes it
// at any time without sending anything. GUI thread only.
class TrackingTopicSheet final : public WorkspaceSheet {
    Q_OBJECT

public:
    // What the editor calls: the load and the save of a topic.
    struct Actions {
        TopicTrackingActions& topics;
    };

    TrackingTopicSheet(Actions actions, std::optional<TrackingTopic> topic,
                       TrackingTopicEditorContext context, QWidget* parent = nullptr);

    // The state changed underneath (busy flag, error text, workflow).
    void setContext(const TrackingTopicEditorContext& context);
    // Where the state's answers land: the stored configuration of the topic
    // being edited (the form unlocks), or the failure's text; and how a save
    // ended (a success closes the sheet).
    void configurationLoaded(const TrackingTopicConfigurationLoad& loaded);
    void saveEnded(const TrackingTopicSaveOutcome& outcome);
    const TrackingTopicEditorState& state() const { return m_state; }

private:
    void buildForm(QVBoxLayout* column);
    void buildFooter(QVBoxLayout* column);
    void connectControls();
    // Loads the stored question of the topic being edited.
    void loadTopic();
    QWidget* field(const QString& title, const QString& placeholder, QWidget* editor);
    QPlainTextEdit* multilineEditor(const QString& name);
    void refresh();
    void save();

    Actions m_actions;
    std::optional<TrackingTopic> m_topic;
    TrackingTopicEditorState m_state;
    WorkspacePageHeader* m_header;
    WorkspacePanel* m_form;
    QLineEdit* m_name;
    QPlainTextEdit* m_question;
    QPlainTextEdit* m_include;
    QPlainTextEdit* m_exclude;
    WorkspaceSegmentedControl* m_interval;
    WorkspaceLabel* m_error;
    QWidget* m_loading;
    WorkspaceLabel* m_hint;
    WorkspaceButton* m_cancel;
    WorkspaceButton* m_save;
};

} // namespace vellicor
