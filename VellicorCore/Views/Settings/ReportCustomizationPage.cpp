/*
 * Shows the report settings of the selected workflow and passes edits on to the state objects in
 * m_actions. The owner calls apply with a finished presentation; apply compares it with the
 * previous one to choose the tab, open the access panel or start a full-text backlog pass, and
 * render writes m_view into the widgets. Changing tabs goes through selectTab, which signals the
 * owner to present the new tab. The contact e-mail works differently: its text stays in the field
 * until it is submitted, and m_savedEmailHere records that this page asked for a save.
 */
#include "Views/Settings/ReportCustomizationPage.h"

#include "Shell/FieldText.h"
#include "Shell/KitWidgets.h"
#include "Shell/LetRun.h"
#include "Shell/RootFrame.h"
#include "Shell/UserFacingMessage.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSheet.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "State/BackgroundPrefetch.h"
#include "State/NavigationConcern.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/WorkflowAutosave.h"
#include "State/WorkflowStore.h"
#include "Views/Settings/ReportContentExampleSheet.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The narrowest an option may get and the gap between two options. layOutOptions counts columns
// with both, and the grid uses the same gap, so a change here keeps the count and the layout in
// step.
constexpr int reportOptionMinimumWidth = 210;
constexpr int reportOptionColumnSpacing = 12;

// Identify the two analysis choices towards the segmented control: render passes them in as option
// values and the activated handler compares what comes back with them.
const QString fullTextValue = QStringLiteral("fullText");
const QString abstractValue = QStringLiteral("abstract");

WorkspaceLabel* reportFieldTitle(const QString& text, QWidget* parent) {
    return new WorkspaceLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::Medium),
                              WorkspaceTheme::primary(), parent);
}

// A column of the generation panel: its title over its control.
QVBoxLayout* reportGenerationColumn(QHBoxLayout* row, const QString& title, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(reportFieldTitle(title, parent));
    // Every column is added with stretch 1, so the columns of the panel share its spare width
    // evenly.
    row->addLayout(column, 1);
    return column;
}

// Takes a widget off the page at once and deletes it once control is back
// in the event loop: it may hold the sender of the click being handled.
void reportRetire(QWidget* widget) {
    // Hiding comes first, so the widget does not show up as a window of its own once it has no
    // parent. Clearing the parent also takes it out of its layout, which frees its place for the
    // widgets built next.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

ReportCustomizationPage::ReportCustomizationPage(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("reportCustomizationPage"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(22);

    buildHeader(page);
    buildGenerationPanel(page);

    // 3. The scrolling part: modules on the left, topics and access on the right.
    auto* scroll = new WorkspaceScrollArea(Qt::ScrollBarAlwaysOn, this);
    scroll->setObjectName(QStringLiteral("reportScroll"));
    // Has no parent until setWidget gives it to the scroll area. The panels built before that are
    // its children and move along with it.
    auto* scrolled = new QWidget;
    scrolled->setAutoFillBackground(false);
    auto* columns = new QHBoxLayout(scrolled);
    columns->setContentsMargins(0, 0, 0, 8);
    columns->setSpacing(20);

    buildContentPanel(columns, scrolled);

    auto* side = new QVBoxLayout;
    side->setSpacing(18);

    buildTopicsPanel(side, scrolled);
    buildAccessPanel(side, scrolled);
    // Takes up the height left below the two side panels, which would otherwise be spread apart
    // when the content panel is taller.
    side->addStretch(1);
    columns->addLayout(side);
    scroll->setWidget(scrolled);
    page->addWidget(scroll, 1);

    buildStatusRow(page);
    // Draws the initial m_view, so the page is consistent before the first apply. It must stay
    // after the last build step, since render touches widgets from all of them without null
    // checks.
    render();
}

void ReportCustomizationPage::buildHeader(QVBoxLayout* page) {
    // 1. Header.
    auto* header = new QHBoxLayout;
    header->addWidget(new WorkspacePageHeader(QStringLiteral("报告定制"),
                                              QStringLiteral("设置每次阅读的篇数、分析方式和报告内容。"),
                                              std::nullopt, this),
                      1, Qt::AlignTop);
    auto* example =
        makeNamedButton(QStringLiteral("查看内容示例"), WorkspaceButtonKind::standard, "exampleButton", this);
    example->setSymbol(QStringLiteral("doc.text.magnifyingglass"));
    example->setControlSize(WorkspaceControlSize::large);
    auto* exampleColumn = new QVBoxLayout;
    exampleColumn->setContentsMargins(0, 5, 0, 0);
    exampleColumn->addWidget(example);
    exampleColumn->addStretch(1);
    header->addLayout(exampleColumn);
    page->addLayout(header);
    connect(example, &QAbstractButton::clicked, this, [this] { openExample(); });
}

void ReportCustomizationPage::buildGenerationPanel(QVBoxLayout* page) {
    // 2. Generation panel.
    auto* generation = new WorkspacePanel(std::nullopt, this);
    auto* generationRow = new QHBoxLayout;
    generationRow->setSpacing(24);
    generation->contentLayout()->addLayout(generationRow);

    auto* batchColumn = reportGenerationColumn(generationRow, QStringLiteral("单次报告篇数"), generation);
    m_batch = new WorkspaceStepper(generation);
    m_batch->setObjectName(QStringLiteral("batchStepper"));
    // A report covers at least one and at most ten papers; with the formatter below, a value of 3
    // reads "最多 3 篇".
    m_batch->setRange(1, 10);
    m_batch->setStep(1);
    m_batch->setLabelFormatter([](int value) { return QStringLiteral("最多 %1 篇").arg(value); });
    // The interface fonts here draw their digits at one width already.
    m_batch->label()->setFont(WorkspaceTheme::systemFont(19, QFont::Medium));
    m_batch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    batchColumn->addWidget(m_batch, 0, Qt::AlignLeft);
    batchColumn->addStretch(1);

    auto* analysisColumn = reportGenerationColumn(generationRow, QStringLiteral("分析方式"), generation);
    m_analysis = new WorkspaceSegmentedControl(generation);
    m_analysis->setObjectName(QStringLiteral("analysisPicker"));
    m_analysis->setAccessibleName(QStringLiteral("分析方式"));
    m_analysis->setMaximumWidth(230);
    analysisColumn->addWidget(m_analysis, 0, Qt::AlignLeft);
    // The link and the caption after it share one spot: render shows the link when the full-text
    // model needs configuring and the caption otherwise, so one of the two is visible at a time.
    m_fullTextModelLink = makeNamedButton(QStringLiteral("配置全文模型"), WorkspaceButtonKind::link,
                                          "fullTextModelLink", generation);
    m_fullTextModelLink->setFont(WorkspaceTheme::font(WorkspaceTextStyle::caption));
    analysisColumn->addWidget(m_fullTextModelLink, 0, Qt::AlignLeft);
    m_analysisCaption = makeNamedCaption(QString(), "analysisCaption", generation);
    analysisColumn->addWidget(m_analysisCaption);
    analysisColumn->addStretch(1);

    auto* scheduleColumn =
        reportGenerationColumn(generationRow, QStringLiteral("自动生成并推送"), generation);
    auto* scheduleRow = new QHBoxLayout;
    scheduleRow->setSpacing(10);
    m_schedule = new WorkspaceLabel(QString(), WorkspaceTextStyle::callout, generation);
    m_schedule->setObjectName(QStringLiteral("scheduleText"));
    m_schedule->setWordWrap(true);
    m_schedule->setMinimumHeight(25);
    scheduleRow->addWidget(m_schedule);
    auto* editSchedule =
        makeNamedButton(QStringLiteral("修改"), WorkspaceButtonKind::link, "editScheduleButton", generation);
    scheduleRow->addWidget(editSchedule);
    scheduleRow->addStretch(1);
    scheduleColumn->addLayout(scheduleRow);
    scheduleColumn->addStretch(1);
    page->addWidget(generation);
    // The value goes to the store, and render then draws the stepper from m_view again. The
    // stepper thus ends up showing what the page was last told to present, and not merely what was
    // clicked.
    connect(m_batch, &WorkspaceStepper::valueEdited, this, [this](int value) {
        m_actions.workflows.update([value](WorkflowStoreState& state) { state.batchSize = value; });
        render();
    });
    connect(m_analysis, &WorkspaceChoiceRow::activated, this, [this](const QString& value) {
        // Any value other than the full-text one counts as abstract reading.
        const bool fullText = value == fullTextValue;
        m_actions.research.update(
            [fullText](ResearchState& state) { state.fullTextAnalysisEnabled = fullText; });
        render();
    });
    connect(m_fullTextModelLink, &QAbstractButton::clicked, this, [this] { openModelSettings(); });
    connect(editSchedule, &QAbstractButton::clicked, this, [this] {
        // The schedule editor works on the selected workflow, so without one the click does
        // nothing.
        if (m_actions.frame.hasSelectedWorkflow()) {
            m_actions.frame.setScheduleEditorPresented(true);
        }
    });
}

void ReportCustomizationPage::buildContentPanel(QHBoxLayout* columns, QWidget* scrolled) {
    // 5. Content panel.
    auto* content = new WorkspacePanel(std::nullopt, scrolled);
    content->setObjectName(QStringLiteral("contentPanel"));
    content->contentLayout()->setSpacing(12);
    auto* contentHeader = new QHBoxLayout;
    contentHeader->addWidget(
        new WorkspaceLabel(QStringLiteral("报告内容"), WorkspaceTextStyle::headline, content));
    contentHeader->addStretch(1);
    m_selectedCount = makeNamedCaption(QString(), "selectedCount", content);
    m_selectedCount->setWordWrap(false);
    contentHeader->addWidget(m_selectedCount);
    content->contentLayout()->addLayout(contentHeader);
    m_tabs = new WorkspaceTabs(content);
    m_tabs->setObjectName(QStringLiteral("contentTabs"));
    content->contentLayout()->addWidget(m_tabs);
    m_tabCaption = makeNamedCaption(QString(), "tabCaption", content);
    content->contentLayout()->addWidget(m_tabCaption);
    // Groups the hint and its link, so that render can show or hide both with one call on the row.
    m_modelHintRow = new QWidget(content);
    m_modelHintRow->setObjectName(QStringLiteral("modelHintRow"));
    auto* hintRow = new QHBoxLayout(m_modelHintRow);
    hintRow->setContentsMargins(0, 0, 0, 0);
    m_modelHint = makeNamedCaption(QString(), "modelHint", m_modelHintRow);
    m_modelHint->setWordWrap(false);
    hintRow->addWidget(m_modelHint, 0, Qt::AlignTop);
    auto* configureModel = makeNamedButton(QStringLiteral("配置模型"), WorkspaceButtonKind::link,
                                           "configureModelLink", m_modelHintRow);
    configureModel->setFont(WorkspaceTheme::font(WorkspaceTextStyle::caption));
    hintRow->addWidget(configureModel, 0, Qt::AlignTop);
    hintRow->addStretch(1);
    content->contentLayout()->addWidget(m_modelHintRow);
    m_optionsHost = new QWidget(content);
    m_optionsHost->setObjectName(QStringLiteral("moduleOptions"));
    // The page watches the host's resize events to recompute the number of option columns, as the
    // host's width can change without any new presentation.
    m_optionsHost->installEventFilter(this);
    m_optionsGrid = new QGridLayout(m_optionsHost);
    m_optionsGrid->setContentsMargins(0, 0, 0, 0);
    m_optionsGrid->setHorizontalSpacing(reportOptionColumnSpacing);
    m_optionsGrid->setVerticalSpacing(10);
    content->contentLayout()->addWidget(m_optionsHost);
    m_emptySelection =
        makeNamedCaption(QStringLiteral("请至少选择一项报告内容。"), "emptySelectionWarning", content);
    m_emptySelection->setInk(WorkspaceTheme::red());
    content->contentLayout()->addWidget(m_emptySelection);
    // Aligned to the top, so the panel keeps its own height and is not stretched to match the side
    // column.
    columns->addWidget(content, 1, Qt::AlignTop);
    connect(configureModel, &QAbstractButton::clicked, this, [this] { openModelSettings(); });
    connect(m_tabs, &WorkspaceChoiceRow::activated, this, [this](const QString& value) {
        // A value that names no tab yields an empty optional and is ignored.
        if (const auto tab = reportContentTabFromValue(value)) {
            selectTab(*tab);
        }
    });
}

void ReportCustomizationPage::buildTopicsPanel(QVBoxLayout* side, QWidget* scrolled) {
    // 6. Research topics panel.
    auto* topics = new WorkspacePanel(std::nullopt, scrolled);
    topics->setObjectName(QStringLiteral("topicsPanel"));
    topics->setFixedWidth(260);
    topics->contentLayout()->setSpacing(10);
    topics->contentLayout()->addWidget(
        new WorkspaceLabel(QStringLiteral("研究方向"), WorkspaceTextStyle::headline, topics));
    topics->contentLayout()->addWidget(makeNamedCaption(
        QStringLiteral("用于说明文献与你的研究有何关联。每条最多 10 个字。"), "topicsCaption", topics));
    m_topicList = new QVBoxLayout;
    m_topicList->setSpacing(8);
    auto* entryRow = new QHBoxLayout;
    entryRow->setSpacing(8);
    m_topicField = new QLineEdit(topics);
    m_topicField->setObjectName(QStringLiteral("topicField"));
    m_topicField->setPlaceholderText(QStringLiteral("例如：科学实在论"));
    entryRow->addWidget(m_topicField, 1);
    m_addTopic = makeNamedButton(QString(), WorkspaceButtonKind::standard, "addTopicButton", topics);
    m_addTopic->setSymbol(QStringLiteral("plus"));
    m_addTopic->setAccessibleName(QStringLiteral("添加研究方向"));
    entryRow->addWidget(m_addTopic);
    // The entry row is the first and last item of the list at this point. renderTopics inserts its
    // chips from position 0, which keeps the field below them.
    m_topicList->addLayout(entryRow);
    topics->contentLayout()->addLayout(m_topicList);
    m_topicError = makeNamedCaption(QString(), "topicError", topics);
    m_topicError->setInk(WorkspaceTheme::red());
    topics->contentLayout()->addWidget(m_topicError);
    side->addWidget(topics);
    // textEdited reports typing but not setText. When render puts the state's draft into the
    // field, nothing is sent back to the state, so the two cannot chase each other.
    connect(m_topicField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.research.update(
            [draft = stateText(text)](ResearchState& state) { state.researchTopicDraft = draft; });
    });
    // addResearchTopic is called without a text, so it depends on the draft that the handler above
    // has stored with each edit. Return and the plus button start the same action.
    connect(m_topicField, &QLineEdit::returnPressed, this, [this] { m_actions.profile.addResearchTopic(); });
    connect(m_addTopic, &QAbstractButton::clicked, this, [this] { m_actions.profile.addResearchTopic(); });
}

void ReportCustomizationPage::buildAccessPanel(QVBoxLayout* side, QWidget* scrolled) {
    // 7. Full-text access panel.
    auto* access = new WorkspacePanel(std::nullopt, scrolled);
    access->setObjectName(QStringLiteral("fullTextAccessPanel"));
    access->setFixedWidth(260);
    m_access = new WorkspaceDisclosure(QString(), access);
    m_access->setObjectName(QStringLiteral("fullTextAccess"));
    auto* accessLabel = new QWidget(m_access);
    auto* accessLines = new QVBoxLayout(accessLabel);
    accessLines->setContentsMargins(0, 0, 0, 0);
    accessLines->setSpacing(5);
    accessLines->addWidget(reportFieldTitle(QStringLiteral("全文获取"), accessLabel));
    m_accessSubtitle = makeNamedCaption(QString(), "accessSubtitle", accessLabel);
    accessLines->addWidget(m_accessSubtitle);
    m_access->setLabelWidget(accessLabel);
    auto* accessContent = m_access->contentLayout();
    accessContent->setContentsMargins(0, 10, 0, 0);
    accessContent->setSpacing(12);
    accessContent->addWidget(
        makeNamedCaption(QStringLiteral("填写联系邮箱以查找开放获取的 PDF，所有工作流共用。"),
                         "accessCaption", m_access->contentWidget()));
    m_emailField = new QLineEdit(m_access->contentWidget());
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setPlaceholderText(QStringLiteral("Unpaywall 联系邮箱"));
    accessContent->addWidget(m_emailField);
    auto* emailButtons = new QHBoxLayout;
    m_saveEmail = makeNamedButton(QStringLiteral("保存邮箱"), WorkspaceButtonKind::standard,
                                  "saveEmailButton", m_access->contentWidget());
    emailButtons->addWidget(m_saveEmail);
    m_retryFullText = makeNamedButton(QStringLiteral("补查全文"), WorkspaceButtonKind::standard,
                                      "retryFullTextButton", m_access->contentWidget());
    emailButtons->addWidget(m_retryFullText);
    emailButtons->addStretch(1);
    accessContent->addLayout(emailButtons);
    m_emailErrorLabel = makeNamedCaption(QString(), "emailError", m_access->contentWidget());
    m_emailErrorLabel->setInk(WorkspaceTheme::red());
    accessContent->addWidget(m_emailErrorLabel);
    access->contentLayout()->addWidget(m_access);
    side->addWidget(access);
    // textChanged also covers text set by the page itself, which is needed here: whether the save
    // button is enabled depends on the field being blank, and render reads that from the field.
    // render does not write to this field, so the call does not loop.
    connect(m_emailField, &QLineEdit::textChanged, this, [this] { render(); });
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] { saveEmail(); });
    connect(m_saveEmail, &QAbstractButton::clicked, this, [this] { saveEmail(); });
    connect(m_retryFullText, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.prefetch.retryMissingFullTextForCurrentWorkflow()); });
}

// The spinner, the check mark, the text and the retry button are all created here and placed side
// by side; render decides from the save status which of them are visible.
void ReportCustomizationPage::buildStatusRow(QVBoxLayout* page) {
    // 4. Save status row.
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(makeNamedCaption(QStringLiteral("下次生成报告时生效"), "effectNote", this));
    status->addStretch(1);
    m_savingSpinner = new WorkspaceSpinner(WorkspaceControlSize::mini, this);
    status->addWidget(m_savingSpinner);
    m_savedMark = new WorkspaceSymbol(QStringLiteral("checkmark"), 10, WorkspaceTheme::accent(), this);
    status->addWidget(m_savedMark);
    m_saveStatus = makeNamedCaption(QString(), "saveStatus", this);
    m_saveStatus->setWordWrap(false);
    status->addWidget(m_saveStatus);
    m_retrySave = makeNamedButton(QStringLiteral("保存失败 · 重试"), WorkspaceButtonKind::standard,
                                  "retrySaveButton", this);
    m_retrySave->setFont(WorkspaceTheme::font(WorkspaceTextStyle::caption));
    status->addWidget(m_retrySave);
    page->addLayout(status);
    connect(m_retrySave, &QAbstractButton::clicked, this,
            [this] { m_actions.autosave.scheduleWorkflowAutosave(); });
}

QDialog* ReportCustomizationPage::exampleSheet() const {
    return m_exampleSheet.data();
}

bool ReportCustomizationPage::fullTextAccessExpanded() const {
    return m_access->isExpanded();
}

// Takes over a new presentation and reacts to what changed since the last one. The tab is worked
// out first and applied once at the end, so a change of workflow and of mode in one presentation
// leads to a single switch.
void ReportCustomizationPage::apply(const ReportCustomizationPresentation& view) {
    // Stored before anything else, because the steps below can lead back into render or into a
    // nested apply. Those then work with the new view, and a nested call no longer sees the same
    // change as new.
    const auto previous = std::exchange(m_view, view);
    // False for the first presentation, which has nothing meaningful to be compared with.
    // Otherwise opening the page in full-text mode would look like a switch and could start a
    // backlog pass.
    const bool compared = std::exchange(m_applied, true);
    auto tab = m_tab;
    bool prefetch = false;
    if (compared) {
        // A save this page asked for went through: the field gives up its focus.
        if (m_savedEmailHere && previous.savingEmail && !view.savingEmail && !view.emailSaveError &&
            m_emailField->hasFocus()) {
            m_emailField->clearFocus();
        }
        const bool fullText = view.fullTextAnalysisEnabled;
        // Another workflow brings the tab that matches its own mode, whatever tab was open before.
        if (previous.selectedWorkflowID != view.selectedWorkflowID) {
            tab = fullText ? ReportContentTab::fullText : ReportContentTab::abstract;
        }
        // Covers a switch by the user as well as a new workflow with the other mode. Turning full
        // text on without a saved address opens the access panel and puts the cursor in the empty
        // field. With a saved address the field is filled, and a backlog pass is requested if a
        // workflow is selected.
        if (previous.fullTextAnalysisEnabled != fullText) {
            tab = fullText ? ReportContentTab::fullText : ReportContentTab::abstract;
            if (fullText) {
                if (!view.hasSavedEmail) {
                    m_access->setExpanded(true);
                }
                // Text typed but not saved gives way to the saved address.
                showFieldText(m_emailField, view.savedEmail);
                if (isBlankText(m_emailField->text())) {
                    m_emailField->setFocus(Qt::OtherFocusReason);
                } else {
                    prefetch = view.workflowSelected;
                }
            }
        }
    }
    selectTab(tab);
    // Last, so a state change it causes meets a page already up to date.
    if (prefetch) {
        m_actions.prefetch.scheduleSelectedWorkflowBacklog();
    }
}

void ReportCustomizationPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. The user has not left the page then, so the typed address, the panel and the tab
    // stay as they are.
    if (event->spontaneous()) {
        return;
    }
    // Each appearance starts from the saved address on the abstract tab.
    showFieldText(m_emailField, m_view.savedEmail);
    // Opens the panel just when an address is still missing for full-text mode. Before the first
    // apply m_view holds no real settings, so the panel starts closed.
    m_access->setExpanded(m_applied && m_view.fullTextAnalysisEnabled && !m_view.hasSavedEmail);
    selectTab(ReportContentTab::abstract);
}

bool ReportCustomizationPage::eventFilter(QObject* watched, QEvent* event) {
    // The number of option columns follows the width the grid is given.
    if (watched == m_optionsHost && event->type() == QEvent::Resize) {
        // Laying out again can itself resize the host, but layOutOptions returns early while the
        // column count is unchanged, so this settles.
        layOutOptions();
    }
    return QWidget::eventFilter(watched, event);
}

// On the current tab this merely redraws. On another tab it stores the choice and leaves the
// drawing to the owner. When the owner answers with apply, that call starts from the stored m_tab,
// ends up in the first branch and renders, which stops the recursion.
void ReportCustomizationPage::selectTab(ReportContentTab tab) {
    if (tab == m_tab) {
        render();
        return;
    }
    m_tab = tab;
    // The owner presents the tab, which applies and renders it.
    emit contentTabChanged();
}

// Writes the last presentation into the widgets and leaves the state alone, so it can be called at
// any time after construction. Three things come from the page itself: the text in the e-mail
// field, whether an e-mail save is running, and whether this page started one.
void ReportCustomizationPage::render() {
    const auto& view = m_view;

    m_batch->setValue(view.batchSize);
    {
        // Keeps the activated handler from taking this update for a choice by the user. The scope
        // ends the blocking right after the selection is set.
        const QSignalBlocker block(m_analysis);
        m_analysis->setOptions({{abstractValue, QStringLiteral("摘要阅读"), true},
                                {fullTextValue, QStringLiteral("优先全文"), view.fullTextOptionEnabled}});
        m_analysis->setSelection(view.fullTextAnalysisEnabled ? fullTextValue : abstractValue);
    }
    m_fullTextModelLink->setVisible(view.showFullTextModelLink);
    m_analysisCaption->setVisible(!view.showFullTextModelLink);
    m_analysisCaption->setText(view.analysisCaption);
    m_schedule->setText(view.scheduleText);

    m_selectedCount->setText(view.selectedCountText);
    {
        const QSignalBlocker block(m_tabs);
        if (m_tabs->options() != view.tabOptions) {
            m_tabs->setOptions(view.tabOptions);
        }
        // Uses the presented tab and not m_tab. Between selectTab and the owner's next apply the
        // two can differ, and the caption and options drawn here belong to the presented one.
        m_tabs->setSelection(reportContentTabValue(view.tab));
    }
    m_tabCaption->setText(view.tabCaption);
    m_modelHintRow->setVisible(view.modelHint.has_value());
    m_modelHint->setText(view.modelHint.value_or(QString()));
    renderOptions();
    m_emptySelection->setVisible(view.selectedModules.empty());

    renderTopics();
    showFieldText(m_topicField, view.topicDraft);
    m_addTopic->setEnabled(view.addTopicEnabled);
    m_topicError->setVisible(view.topicError.has_value());
    m_topicError->setText(view.topicError.value_or(QString()));

    m_accessSubtitle->setText(view.accessSubtitle);
    const bool saving = savingEmail();
    // A save error is shown here just after this page has submitted an address, so a failure that
    // arose elsewhere does not appear under a field the user has not used.
    const auto emailError = m_savedEmailHere ? view.emailSaveError : std::nullopt;
    m_saveEmail->setText(saving ? QStringLiteral("正在保存…") : QStringLiteral("保存邮箱"));
    m_saveEmail->setEnabled(!saving && !isBlankText(m_emailField->text()));
    // Looking up full texts again needs the stored address, so text that is merely typed in the
    // field does not enable the button.
    m_retryFullText->setEnabled(view.hasSavedEmail && !saving);
    m_emailErrorLabel->setVisible(emailError.has_value());
    m_emailErrorLabel->setText(emailError ? UserFacingMessage::error(*emailError) : QString());

    const auto status = view.saveStatus;
    m_savingSpinner->setVisible(status == ReportSaveStatus::saving);
    m_savedMark->setVisible(status == ReportSaveStatus::saved);
    // After a failure the retry button carries the message itself, so the status text gives way to
    // it. For the other statuses it is the reverse.
    m_retrySave->setVisible(status == ReportSaveStatus::failedRetry);
    m_saveStatus->setVisible(status != ReportSaveStatus::failedRetry);
    m_saveStatus->setText(ReportCustomizationPresenter::saveStatusText(status));
    m_saveStatus->setInk(status == ReportSaveStatus::saved ? WorkspaceTheme::accent()
                                                           : WorkspaceTheme::secondary());
}

// Works in two passes. The boxes are rebuilt just when the list of modules or its order has
// changed; the second pass then updates checks, enabled flags and descriptions in place. A simple
// toggle thus keeps its checkbox, along with the keyboard focus.
void ReportCustomizationPage::renderOptions() {
    std::vector<ReportModule> modules;
    for (const auto& option : m_view.options) {
        modules.push_back(option.module);
    }
    if (modules != m_optionModules) {
        // The old boxes may include the checkbox whose toggled signal led here, so they are
        // retired and not deleted on the spot.
        for (auto* box : m_optionBoxes) {
            reportRetire(box);
        }
        m_optionBoxes.clear();
        m_optionToggles.clear();
        m_optionDescriptions.clear();
        m_optionModules = modules;
        const auto tab = m_view.tab;
        for (const auto& option : m_view.options) {
            auto* box = new WorkspaceRoundedBox(m_optionsHost);
            box->setFill(WorkspaceTheme::background());
            box->setStroke(WorkspaceColor());
            box->setCornerRadius(7);
            auto* lines = new QVBoxLayout(box);
            lines->setContentsMargins(12, 12, 12, 12);
            lines->setSpacing(5);
            auto* toggle = new QCheckBox(option.title, box);
            toggle->setObjectName(
                QStringLiteral("module:%1").arg(QString::fromUtf8(enumText(option.module).data())));
            toggle->setFont(WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium));
            lines->addWidget(toggle);
            auto* description = makeNamedCaption(QString(), "moduleDescription", box);
            description->setContentsMargins(22, 0, 0, 0);
            lines->addWidget(description);
            box->setMinimumHeight(37 + 24);
            const auto module = option.module;
            // The tab is the one the option was built on: it edits that
            // report's structure only.
            connect(toggle, &QCheckBox::toggled, this, [this, tab, module](bool on) {
                if (tab == ReportContentTab::abstract) {
                    m_actions.profile.setReportModule(module, on);
                } else {
                    m_actions.profile.setFullTextReportModule(module, on);
                }
                // The state may refuse or reshape: show what it holds now.
                renderOptions();
            });
            m_optionBoxes.push_back(box);
            m_optionToggles.push_back(toggle);
            m_optionDescriptions.push_back(description);
        }
        // The new boxes are not in the grid yet. layOutOptions skips its work when the column
        // count is unchanged, and since it computes at least 1, a stored 0 makes sure it runs.
        m_optionColumns = 0;
        layOutOptions();
    }
    // The toggles and descriptions are parallel to the options. The check above guarantees it:
    // equal module lists mean equal length and order, and a different list has just been rebuilt.
    for (std::size_t index = 0; index < m_view.options.size(); ++index) {
        const auto& option = m_view.options[index];
        // When the state has refused a change, setChecked flips the box back. Without the blocker
        // that would emit toggled and send the reversal to the state as another edit.
        const QSignalBlocker block(m_optionToggles[index]);
        m_optionToggles[index]->setChecked(option.checked);
        m_optionToggles[index]->setEnabled(option.enabled);
        m_optionDescriptions[index]->setText(option.description);
    }
}

void ReportCustomizationPage::layOutOptions() {
    // A host that is narrower than one option, as before its first layout, is treated as one
    // option wide.
    const int width = std::max(m_optionsHost->width(), reportOptionMinimumWidth);
    // n columns take n × 210 plus (n − 1) × 12 pixels, so adding one gap to the width and dividing
    // by 222 gives the number that fits. At 431 pixels this is 443 / 222 = 1 column, at 432 it is
    // 444 / 222 = 2.
    const int columns = std::max(1, (width + reportOptionColumnSpacing) /
                                        (reportOptionMinimumWidth + reportOptionColumnSpacing));
    if (columns == m_optionColumns) {
        return;
    }
    m_optionColumns = columns;
    for (auto* box : m_optionBoxes) {
        m_optionsGrid->removeWidget(box);
    }
    // A grid layout keeps the columns it once had. Going from three columns to two, the emptied
    // third would hold on to its stretch and claim a share of the width, so all stretches are
    // cleared before the current ones are set.
    for (int column = 0; column < m_optionsGrid->columnCount(); ++column) {
        m_optionsGrid->setColumnStretch(column, 0);
    }
    for (std::size_t index = 0; index < m_optionBoxes.size(); ++index) {
        const int position = static_cast<int>(index);
        // Fills row by row: with two columns, index 5 lands in row 2, column 1, both counted from
        // 0.
        m_optionsGrid->addWidget(m_optionBoxes[index], position / columns, position % columns);
    }
    for (int column = 0; column < columns; ++column) {
        m_optionsGrid->setColumnStretch(column, 1);
    }
}

// Rebuilds the chips just when the topics differ from those shown, so frequent renders leave the
// existing chips and their buttons alone.
void ReportCustomizationPage::renderTopics() {
    if (m_view.topics == m_shownTopics) {
        return;
    }
    for (auto* chip : m_topicChips) {
        // The click on a chip's remove button can lead here while it is still being handled, so
        // the chip must outlive this call. It does leave the layout at once, which the insert
        // positions below rely on.
        reportRetire(chip);
    }
    m_topicChips.clear();
    m_shownTopics = m_view.topics;
    int position = 0;
    for (const auto& topic : m_view.topics) {
        auto* chip = new WorkspaceRoundedBox;
        chip->setObjectName(QStringLiteral("topicChip"));
        chip->setFill(WorkspaceTheme::accent().withOpacity(0.06));
        chip->setStroke(WorkspaceColor());
        chip->setCornerRadius(6);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(9, 9, 9, 9);
        auto* text = new WorkspaceLabel(topic, WorkspaceTextStyle::callout, chip);
        text->setObjectName(QStringLiteral("topicText"));
        row->addWidget(text, 1);
        auto* remove = makeNamedButton(QString(), WorkspaceButtonKind::plain, "removeTopicButton", chip);
        remove->setSymbol(QStringLiteral("xmark"));
        remove->setFont(WorkspaceTheme::systemFont(10, QFont::Medium));
        remove->setToolTip(QStringLiteral("删除研究方向：") + topic);
        remove->setAccessibleName(QStringLiteral("删除研究方向：") + topic);
        row->addWidget(remove);
        // The topic is captured by value, so the button still names the right one after m_view has
        // been replaced.
        connect(remove, &QAbstractButton::clicked, this,
                [this, topic] { m_actions.profile.removeResearchTopic(stateText(topic)); });
        // Counts up from 0, which keeps the topics in their order and the entry row after the last
        // chip. Inserting also gives the chip its parent.
        m_topicList->insertWidget(position++, chip);
        m_topicChips.push_back(chip);
    }
}

void ReportCustomizationPage::saveEmail() {
    // Set before the task starts, so that an outcome arriving at once is already recognised as
    // belonging to this page. It stays set, so a later error is shown as well.
    m_savedEmailHere = true;
    letRun(m_actions.prefetch.submitPDFContactEmail(stateText(m_emailField->text())));
    emit emailSaveStarted();
}

void ReportCustomizationPage::openModelSettings() {
    m_actions.navigation.update(
        [](NavigationState& state) { state.selectedSection = SidebarSection::model; });
}

// The sheet gets the presented modules by value, so an open example keeps showing the selection it
// was opened with. The check at the top keeps a second click from opening another one on top of
// it.
void ReportCustomizationPage::openExample() {
    if (m_exampleSheet) {
        return;
    }
    auto* sheet = WorkspaceSheet::holding(
        new ReportContentExampleSheet(reportContentTabTitle(m_tab), m_view.selectedModules), this);
    sheet->setObjectName(QStringLiteral("reportExampleSheet"));
    // The dialog deletes itself once closed, so each opening builds a new one from the selection
    // of that moment.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_exampleSheet = sheet;
    sheet->open();
}

} // namespace vellicor
