#pragma once

#include "Views/Settings/ReportCustomizationPresenter.h"

#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace vellicor {

class BackgroundPrefetch;
class NavigationConcern;
class ResearchConcern;
class ResearchProfileEditing;
class RootFrame;
class WorkflowAutosave;
class WorkflowStore;
class WorkspaceButton;
class WorkspaceDisclosure;
class WorkspaceLabel;
class WorkspaceSegmentedControl;
class WorkspaceSpinner;
class WorkspaceStepper;
class WorkspaceSymbol;
class WorkspaceTabs;

// The report settings page of the selected workflow: the batch size, the
// analysis mode and the automatic report time; the report modules of the
// abstract and the full-text report; the research topics; the contact
// e-mail that full-text access needs; and a line that tells whether the
// edits are saved. Every edit but the e-mail goes to the editor fields at
// once (the host saves them with a delay); the e-mail is saved only by its
// button or Return. The page keeps only what is being typed and which tab
// and group are open. `apply` shows a view presented from the state and
// `contentTab()` without sending the page's own signals; a change of the
// tab, and a save of the address started, are announced for the owner to
// present again.
// Edits and presses call the state's operations through `Actions`. GUI
// thread only.
class ReportCustomizationPage final : public QWidget {
    Q_OBJECT
public:
    // What the edits and presses call; each outlives the page.
    struct Actions {
        // The batch size of the workflow editor.
        WorkflowStore& workflows;
        // The analysis mode and the topic being typed.
        ResearchConcern& research;
        // The modules and the topics, kept producible by the state.
        ResearchProfileEditing& profile;
        // The contact e-mail and the full-text backfill.
        BackgroundPrefetch& prefetch;
        // Tried again after a failed save.
        WorkflowAutosave& autosave;
        // The models page.
        NavigationConcern& navigation;
        // The run plan sheet of the selected workflow.
        RootFrame& frame;
    };

    explicit ReportCustomizationPage(Actions actions, QWidget* parent = nullptr);

    void apply(const ReportCustomizationPresentation& view);
    const ReportCustomizationPresentation& presentation() const { return m_view; }
    ReportContentTab contentTab() const { return m_tab; }
    bool fullTextAccessExpanded() const;
    // A save of the address this page asked for runs.
    bool savingEmail() const { return m_savedEmailHere && m_view.savingEmail; }
    // The sample report sheet while it is shown.
    QDialog* exampleSheet() const;

signals:
    // The tab shown changed: by a press, or by a new workflow or analysis mode.
    void contentTabChanged();
    // A save of the address was asked of the state, which says so already.
    void emailSaveStarted();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* page);
    void buildGenerationPanel(QVBoxLayout* page);
    void buildContentPanel(QHBoxLayout* columns, QWidget* scrolled);
    void buildTopicsPanel(QVBoxLayout* side, QWidget* scrolled);
    void buildAccessPanel(QVBoxLayout* side, QWidget* scrolled);
    void buildStatusRow(QVBoxLayout* page);
    void render();
    void renderOptions();
    void renderTopics();
    void layOutOptions();
    // Shows `tab`; another one is presented again by the owner.
    void selectTab(ReportContentTab tab);
    void saveEmail();
    void openModelSettings();
    void openExample();

    Actions m_actions;
    ReportCustomizationPresentation m_view;
    // A view was applied: the next one is compared with it.
    bool m_applied = false;
    ReportContentTab m_tab = ReportContentTab::abstract;
    // This page asked for a save of the address: it shows that save's
    // progress and refusal, which a page made later does not.
    bool m_savedEmailHere = false;
    QPointer<QDialog> m_exampleSheet;

    WorkspaceStepper* m_batch = nullptr;
    WorkspaceSegmentedControl* m_analysis = nullptr;
    WorkspaceButton* m_fullTextModelLink = nullptr;
    WorkspaceLabel* m_analysisCaption = nullptr;
    WorkspaceLabel* m_schedule = nullptr;

    WorkspaceLabel* m_selectedCount = nullptr;
    WorkspaceTabs* m_tabs = nullptr;
    WorkspaceLabel* m_tabCaption = nullptr;
    QWidget* m_modelHintRow = nullptr;
    WorkspaceLabel* m_modelHint = nullptr;
    QWidget* m_optionsHost = nullptr;
    QGridLayout* m_optionsGrid = nullptr;
    std::vector<QWidget*> m_optionBoxes;
    std::vector<QCheckBox*> m_optionToggles;
    std::vector<WorkspaceLabel*> m_optionDescriptions;
    std::vector<ReportModule> m_optionModules;
    int m_optionColumns = 0;
    WorkspaceLabel* m_emptySelection = nullptr;

    QVBoxLayout* m_topicList = nullptr;
    std::vector<QWidget*> m_topicChips;
    std::vector<QString> m_shownTopics;
    QLineEdit* m_topicField = nullptr;
    WorkspaceButton* m_addTopic = nullptr;
    WorkspaceLabel* m_topicError = nullptr;

    WorkspaceDisclosure* m_access = nullptr;
    WorkspaceLabel* m_accessSubtitle = nullptr;
    QLineEdit* m_emailField = nullptr;
    WorkspaceButton* m_saveEmail = nullptr;
    WorkspaceButton* m_retryFullText = nullptr;
    WorkspaceLabel* m_emailErrorLabel = nullptr;

    WorkspaceSpinner* m_savingSpinner = nullptr;
    WorkspaceLabel* m_saveStatus = nullptr;
    WorkspaceSymbol* m_savedMark = nullptr;
    WorkspaceButton* m_retrySave = nullptr;
};

} // namespace vellicor
