#pragma once

#include "Views/Research/ResearchProfileEditorPresenter.h"

#include <vector>

#include <QWidget>

class QBoxLayout;
class QCheckBox;
class QGridLayout;
class QLineEdit;

namespace vellicor {

class ResearchConcern;
class ResearchProfileEditing;
class WorkflowStore;
class WorkspaceLabel;
class WorkspaceRoundedBox;
class WorkspaceStepper;

// The research settings editor: the research topics as chips with their
// entry field, the abstract and full-text structure cards with their module
// switches, and the number of papers per report. Keeps no state of its own:
// every value comes from `apply`, every edit goes to the state's editor
// fields through `Actions`, and nothing is saved here (the embedding screen decides when). GUI thread only.
class ResearchProfileCard final : public QWidget {
    Q_OBJECT
public:
    // What the editor calls: the topic draft and the full-text switch are
    // written into the research fields, the topics and modules go through
    // their editing rules, the batch size into the workflow's fields.
    struct Actions {
        ResearchConcern& research;
        ResearchProfileEditing& editing;
        WorkflowStore& workflows;
    };

    // `compactStructure` stacks the structure cards; topic chips fill
    // columns at least `topicColumnMinWidth` wide.
    ResearchProfileCard(Actions actions, bool compactStructure, int topicColumnMinWidth,
                        QWidget* parent = nullptr);

    void apply(const ResearchProfileEditorInputs& in);
    const ResearchProfileEditorPresentation& presentation() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTopicsCard();
    QWidget* buildStructureCard();
    QWidget* buildBatchCard();
    void rebuildChips();
    void layOutChips();
    void rebuildToggles(QBoxLayout* list, std::vector<QCheckBox*>& boxes,
                        const std::vector<ResearchModuleToggleView>& toggles, bool fullText);

    Actions m_actions;
    bool m_compactStructure;
    int m_topicColumnMinWidth;
    ResearchProfileEditorPresentation m_view;
    bool m_applied = false;

    QLineEdit* m_topicDraft = nullptr;
    WorkspaceLabel* m_topicMessage = nullptr;
    QWidget* m_chipHost = nullptr;
    QGridLayout* m_chipGrid = nullptr;
    std::vector<QWidget*> m_chips;
    int m_chipColumns = 0;
    WorkspaceRoundedBox* m_noTopics = nullptr;

    WorkspaceRoundedBox* m_fullTextCallout = nullptr;
    WorkspaceLabel* m_fullTextCalloutText = nullptr;
    WorkspaceRoundedBox* m_noTopicCallout = nullptr;
    QBoxLayout* m_structureCards = nullptr;
    WorkspaceLabel* m_abstractSubtitle = nullptr;
    QWidget* m_abstractContent = nullptr;
    WorkspaceRoundedBox* m_abstractCallout = nullptr;
    WorkspaceLabel* m_abstractCalloutText = nullptr;
    QBoxLayout* m_abstractList = nullptr;
    std::vector<QCheckBox*> m_abstractBoxes;
    WorkspaceLabel* m_abstractWarning = nullptr;
    QWidget* m_fullTextContent = nullptr;
    WorkspaceLabel* m_fullTextCaption = nullptr;
    QCheckBox* m_fullTextSwitch = nullptr;
    QBoxLayout* m_fullTextList = nullptr;
    std::vector<QCheckBox*> m_fullTextBoxes;
    WorkspaceLabel* m_fullTextWarning = nullptr;

    WorkspaceStepper* m_batch = nullptr;
};

} // namespace vellicor
