#pragma once

#include "Views/Sources/JournalSubscriptionCard.h"
#include "Views/Sources/ThemeCardPresenter.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace vellicor {

class RowList;
class ThemeDraftsConcern;
class ThemeSubscriptionEditing;
class TopicCatalogConcern;
class WorkspaceButton;
class WorkspaceEmptyState;
class WorkspaceLabel;
class WorkspaceRoundedBox;
class WorkspaceSegmentedControl;

// The card "按主题订阅": the topic browser with the chosen topic, the fetch
// mode with its threshold, the citation indices, up to five keyword rows
// with their operators, the previews, the error line and the save. Holds
// nothing of its own: every control writes a draft of the state, and the
// state's drafts come back through `apply`. Locked, it is dimmed and every
// control disabled. GUI thread only.
class ThemeSubscriptionCard final : public JournalSubscriptionCard {
    Q_OBJECT
public:
    // What the card calls: the topic browser, the drafts (each control
    // writes its own) and the theme editing rules with the save.
    struct Actions {
        TopicCatalogConcern& topicCatalog;
        ThemeDraftsConcern& themeDrafts;
        ThemeSubscriptionEditing& themeEditing;
    };

    explicit ThemeSubscriptionCard(Actions actions, QWidget* parent = nullptr);
    ~ThemeSubscriptionCard() override;

    void apply(const ThemeCardView& view);

private:
    void buildTopicSearch(QVBoxLayout* body);
    void buildTopicChoice(QVBoxLayout* body);
    void buildFetchMode(QVBoxLayout* body);
    void buildIndices(QVBoxLayout* body);
    void buildKeywords(QVBoxLayout* body);
    void rebuildTopics(const std::vector<TopicRowView>& topics);
    void rebuildKeywords(const std::vector<KeywordRowView>& rows);

    Actions m_actions;
    ThemeCardView m_view;
    bool m_applied = false;

    QWidget* m_body = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_domain = nullptr;
    QComboBox* m_field = nullptr;
    QComboBox* m_subfield = nullptr;
    WorkspaceRoundedBox* m_chosen = nullptr;
    WorkspaceLabel* m_chosenName = nullptr;
    WorkspaceLabel* m_chosenSummary = nullptr;
    QStackedWidget* m_topicStack = nullptr;
    WorkspaceEmptyState* m_topicEmpty = nullptr;
    QVBoxLayout* m_topicRows = nullptr;
    std::unique_ptr<RowList> m_topicList;
    WorkspaceSegmentedControl* m_mode = nullptr;
    QLineEdit* m_threshold = nullptr;
    WorkspaceLabel* m_explanation = nullptr;
    std::vector<QCheckBox*> m_indexBoxes;
    QVBoxLayout* m_keywordRows = nullptr;
    std::unique_ptr<RowList> m_keywordList;
    std::vector<QLineEdit*> m_keywordFields;
    WorkspaceButton* m_addKeyword = nullptr;
    WorkspaceLabel* m_expression = nullptr;
    WorkspaceLabel* m_meaning = nullptr;
    WorkspaceLabel* m_error = nullptr;
    WorkspaceButton* m_save = nullptr;
};

} // namespace vellicor
