/*
 * Builds the research editor once as three stacked cards, then refreshes those widgets in place on
 * every `apply`. `apply` has the presenter turn the inputs into a view, compares it with the one
 * held in m_view, and rebuilds chips or module boxes only when their part changed. User edits
 * leave through m_actions and never touch m_view directly, so a clicked check box is set back to
 * m_view until a later `apply` brings the new state. Chips are also laid out again on resize,
 * since their column count follows the width.
 */
#include "Views/Research/ResearchProfileCard.h"

#include "Shell/KitWidgets.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"
#include "State/ResearchConcern.h"
#include "State/ResearchProfileEditing.h"
#include "State/WorkflowStore.h"

#include <algorithm>

#include <QBoxLayout>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace vellicor {

namespace {

// Used both as the grid's spacing and in the column arithmetic of layOutChips; the two must agree
// or the computed columns would not fit.
constexpr int researchChipSpacing = 10;

// A title in the headline font over a wrapping caption.
QVBoxLayout* researchSectionHeader(const QString& title, WorkspaceLabel* subtitle) {
    // The layout has no parent yet. The caller adds it to a card's layout, which then owns it and
    // gives the labels their parent widget.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(new WorkspaceLabel(title, WorkspaceTextStyle::headline));
    header->addWidget(subtitle);
    return header;
}

// A page-wide card: the content 16 px in, on the surface colour with a faint outline.
WorkspaceRoundedBox* researchSettingsCard(QVBoxLayout** content, int innerSpacing) {
    // The card is returned without a parent, and the builder's caller adds it to the page.
    // `content` receives the inner layout, whose spacing differs from card to card while the outer
    // margins stay the same.
    auto* card = new WorkspaceRoundedBox;
    card->setCornerRadius(10.0);
    card->setFill(WorkspaceTheme::surface());
    card->setStroke(WorkspaceTheme::primary().withOpacity(0.08));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(14);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(innerSpacing);
    outer->addLayout(inner);
    *content = inner;
    return card;
}

// A tinted note with its symbol before a wrapping caption.
WorkspaceRoundedBox* researchCallout(const QString& text, const WorkspaceColor& tint, const QString& symbol,
                                     WorkspaceLabel** label = nullptr) {
    // `label` is for callouts whose text changes later: the caller keeps the caption and rewrites
    // it in `apply`. A callout with fixed text leaves it null.
    auto* box = new WorkspaceRoundedBox;
    box->setCornerRadius(12.0);
    box->setFill(tint.withOpacity(0.08));
    box->setStroke(tint.withOpacity(0.18));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Top alignment keeps the symbol beside the first line when the caption wraps, and the
    // caption's stretch of 1 gives it the remaining width.
    row->addWidget(new WorkspaceSymbol(symbol, 14, tint), 0, Qt::AlignTop);
    auto* caption = makeCaption(text);
    row->addWidget(caption, 1);
    if (label) {
        *label = caption;
    }
    return box;
}

// A structure card: its own rounded box on the text background, with the
// content drawn faint (not the box) while the card is disabled.
WorkspaceRoundedBox* researchStructureCard(QVBoxLayout** header, QWidget** content) {
    auto* card = new WorkspaceRoundedBox;
    card->setCornerRadius(14.0);
    card->setFill(WorkspaceTheme::textBackground());
    card->setStroke(WorkspaceTheme::primary().withOpacity(0.06));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    *header = new QVBoxLayout;
    (*header)->setSpacing(4);
    layout->addLayout(*header);
    *content = new QWidget(card);
    // A graphics effect covers a widget together with its children. The header sits outside this
    // content widget, so it keeps full strength when the content fades. The content takes
    // ownership of the effect.
    auto* effect = new QGraphicsOpacityEffect(*content);
    effect->setOpacity(1.0);
    (*content)->setGraphicsEffect(effect);
    layout->addWidget(*content);
    // The stretch takes up spare height, so the header and content stay at the top of the card.
    layout->addStretch(1);
    return card;
}

// Changes only how the content looks. Whether its controls respond is set separately with
// setEnabled on each one. A widget without an opacity effect is left as it is.
void researchSetDimmed(QWidget* content, bool enabled) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content->graphicsEffect())) {
        effect->setOpacity(enabled ? 1.0 : 0.58);
    }
}

WorkspaceLabel* researchWarning(const QString& text) {
    auto* label = new WorkspaceLabel(text, WorkspaceTextStyle::caption);
    label->setInk(WorkspaceTheme::red());
    label->setWordWrap(true);
    return label;
}

// One topic on an accent-tinted capsule with its remove button.
WorkspaceRoundedBox* researchTopicChip(const QString& topic, QToolButton** remove) {
    // The topic is part of the object name, so each chip can be found by its text. The remove
    // button is handed back unconnected, because the slot needs the card that rebuildChips runs
    // in.
    auto* chip = new WorkspaceRoundedBox;
    chip->setObjectName(QStringLiteral("topic:") + topic);
    chip->setCornerRadius(WorkspaceRoundedBox::capsule);
    chip->setFill(WorkspaceTheme::accent().withOpacity(0.12));
    chip->setStroke(WorkspaceTheme::accent().withOpacity(0.18));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* title =
        new WorkspaceLabel(topic, WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::Medium),
                           WorkspaceTheme::primary());
    title->setObjectName(QStringLiteral("topicTitle"));
    row->addWidget(title, 1);
    *remove = new QToolButton;
    (*remove)->setObjectName(QStringLiteral("removeTopic"));
    (*remove)->setAutoRaise(true);
    (*remove)->setCursor(Qt::PointingHandCursor);
    (*remove)->setIcon(
        WorkspaceIcons::icon(QStringLiteral("xmark.circle.fill"), WorkspaceTheme::secondary()));
    (*remove)->setToolTip(QStringLiteral("删除 ") + topic);
    (*remove)->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(*remove);
    return chip;
}

} // namespace

// The builders must run before `apply`, which uses the widgets they create without null checks.
// The first `apply` with default state gives every label, list and warning a consistent look
// before real inputs arrive. Actions holds references, so the three objects behind it must outlive
// this card. The column width is raised to at least 1, which keeps the divisor in layOutChips
// positive.
ResearchProfileCard::ResearchProfileCard(Actions actions, bool compactStructure, int topicColumnMinWidth,
                                         QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_compactStructure(compactStructure)
    , m_topicColumnMinWidth(std::max(1, topicColumnMinWidth)) {
    setObjectName(QStringLiteral("researchProfileEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(buildTopicsCard());
    layout->addWidget(buildStructureCard());
    layout->addWidget(buildBatchCard());
    apply({ResearchState{}, ApplicationSettingsState{}, WorkflowStoreState{}, {}});
}

QWidget* ResearchProfileCard::buildTopicsCard() {
    QVBoxLayout* content = nullptr;
    auto* card = researchSettingsCard(&content, 12);
    card->setObjectName(QStringLiteral("researchTopicsCard"));
    content->addLayout(researchSectionHeader(
        QStringLiteral("研究方向"), makeCaption(QStringLiteral("逐条添加研究方向，每条最多 10 个字。"))));
    auto* entry = new QHBoxLayout;
    entry->setSpacing(10);
    m_topicDraft = new QLineEdit;
    m_topicDraft->setObjectName(QStringLiteral("topicDraftField"));
    m_topicDraft->setPlaceholderText(QStringLiteral("输入研究方向，例如：平台劳动"));
    entry->addWidget(m_topicDraft, 1);
    auto* add = new WorkspaceButton(QStringLiteral("添加"), WorkspaceButtonKind::prominent);
    add->setObjectName(QStringLiteral("addTopicButton"));
    entry->addWidget(add);
    content->addLayout(entry);
    // Starts empty; `apply` fills it with either the topic error or the general hint, and colours
    // it to match.
    m_topicMessage = makeCaption(QString());
    m_topicMessage->setObjectName(QStringLiteral("topicMessage"));
    content->addWidget(m_topicMessage);

    // The chip grid and the empty note below it are alternatives: `apply` shows one and hides the
    // other, depending on whether there are topics.
    m_chipHost = new QWidget;
    m_chipHost->setObjectName(QStringLiteral("topicGrid"));
    m_chipGrid = new QGridLayout(m_chipHost);
    m_chipGrid->setContentsMargins(0, 0, 0, 0);
    m_chipGrid->setHorizontalSpacing(researchChipSpacing);
    m_chipGrid->setVerticalSpacing(researchChipSpacing);
    content->addWidget(m_chipHost);
    m_noTopics = new WorkspaceRoundedBox;
    m_noTopics->setObjectName(QStringLiteral("noTopics"));
    m_noTopics->setCornerRadius(12.0);
    m_noTopics->setFill(WorkspaceTheme::textBackground());
    auto* empty = new QVBoxLayout(m_noTopics);
    empty->setContentsMargins(14, 14, 14, 14);
    auto* emptyText = new WorkspaceLabel(QStringLiteral("还没有添加研究方向。"), WorkspaceTextStyle::body);
    emptyText->setInk(WorkspaceTheme::secondary());
    empty->addWidget(emptyText);
    content->addWidget(m_noTopics);

    // textEdited fires for the user's typing but not for setText, so a draft that `apply` puts
    // into the field is not written back to the state. The text is captured by value as a
    // std::string.
    connect(m_topicDraft, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.research.update(
            [draft = stateText(text)](ResearchState& state) { state.researchTopicDraft = draft; });
    });
    // Return and the button do the same thing. addResearchTopic takes no text, so it depends on
    // the draft that textEdited has already written into the research state.
    connect(m_topicDraft, &QLineEdit::returnPressed, this, [this] { m_actions.editing.addResearchTopic(); });
    connect(add, &QAbstractButton::clicked, this, [this] { m_actions.editing.addResearchTopic(); });
    return card;
}

// Creates the fixed frame of both structure cards. The two module lists stay empty here, and
// rebuildToggles fills them during `apply`, since the titles and the checked and enabled flags
// come from the view.
QWidget* ResearchProfileCard::buildStructureCard() {
    QVBoxLayout* content = nullptr;
    auto* card = researchSettingsCard(&content, 16);
    card->setObjectName(QStringLiteral("reportStructureCard"));
    content->addLayout(researchSectionHeader(
        QStringLiteral("报告结构"), makeCaption(QStringLiteral("选择每篇文献需要包含的报告内容。"))));
    m_fullTextCallout = researchCallout(QString(), WorkspaceTheme::accent(),
                                        QStringLiteral("arrow.right.circle"), &m_fullTextCalloutText);
    m_fullTextCallout->setObjectName(QStringLiteral("fullTextActionCallout"));
    content->addWidget(m_fullTextCallout);
    m_noTopicCallout = researchCallout(QStringLiteral("未设置研究方向时，不能启用“与研究方向的相关性”模块。"),
                                       WorkspaceTheme::orange(), QStringLiteral("scope"));
    m_noTopicCallout->setObjectName(QStringLiteral("noTopicCallout"));
    content->addWidget(m_noTopicCallout);

    // A plain QBoxLayout rather than a horizontal one, because `apply` switches its direction to
    // stack the two cards.
    m_structureCards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_structureCards->setSpacing(16);

    QVBoxLayout* abstractHeader = nullptr;
    auto* abstractCard = researchStructureCard(&abstractHeader, &m_abstractContent);
    abstractCard->setObjectName(QStringLiteral("abstractStructureCard"));
    m_abstractSubtitle = makeCaption(QString());
    m_abstractSubtitle->setObjectName(QStringLiteral("abstractSubtitle"));
    abstractHeader->addWidget(
        new WorkspaceLabel(QStringLiteral("摘要分析结构"), WorkspaceTextStyle::headline));
    abstractHeader->addWidget(m_abstractSubtitle);
    auto* abstractBody = new QVBoxLayout(m_abstractContent);
    abstractBody->setContentsMargins(0, 0, 0, 0);
    abstractBody->setSpacing(8);
    m_abstractCallout = researchCallout(QString(), WorkspaceTheme::orange(), QStringLiteral("info.circle"),
                                        &m_abstractCalloutText);
    m_abstractCallout->setObjectName(QStringLiteral("abstractModelCallout"));
    abstractBody->addWidget(m_abstractCallout);
    m_abstractList = new QVBoxLayout;
    m_abstractList->setSpacing(8);
    abstractBody->addLayout(m_abstractList);
    m_abstractWarning = researchWarning(QStringLiteral("请至少启用一个摘要模块。"));
    m_abstractWarning->setObjectName(QStringLiteral("abstractEmptyWarning"));
    abstractBody->addWidget(m_abstractWarning);
    // Equal stretch shares the width between the cards, while top alignment lets each keep its own
    // height instead of growing to match the taller one.
    m_structureCards->addWidget(abstractCard, 1, Qt::AlignTop);

    QVBoxLayout* fullTextHeader = nullptr;
    auto* fullTextCard = researchStructureCard(&fullTextHeader, &m_fullTextContent);
    fullTextCard->setObjectName(QStringLiteral("fullTextStructureCard"));
    m_fullTextCaption = makeCaption(QString());
    m_fullTextCaption->setObjectName(QStringLiteral("fullTextCaption"));
    fullTextHeader->addWidget(m_fullTextCaption);
    auto* fullTextBody = new QVBoxLayout(m_fullTextContent);
    fullTextBody->setContentsMargins(0, 0, 0, 0);
    fullTextBody->setSpacing(12);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    // The check box carries no text of its own, as the headline label beside it shows the words.
    // The accessible name gives the same words to screen readers.
    m_fullTextSwitch = new QCheckBox;
    m_fullTextSwitch->setObjectName(QStringLiteral("fullTextSwitch"));
    m_fullTextSwitch->setAccessibleName(QStringLiteral("启用全文分析结构"));
    switchRow->addWidget(m_fullTextSwitch);
    switchRow->addWidget(new WorkspaceLabel(QStringLiteral("启用全文分析结构"), WorkspaceTextStyle::headline),
                         1);
    fullTextBody->addLayout(switchRow);
    m_fullTextList = new QVBoxLayout;
    // The left margin indents the modules beneath the switch that governs them.
    m_fullTextList->setContentsMargins(18, 0, 0, 0);
    m_fullTextList->setSpacing(8);
    fullTextBody->addLayout(m_fullTextList);
    m_fullTextWarning = researchWarning(QStringLiteral("请至少勾选 1 个全文结构模块。"));
    m_fullTextWarning->setObjectName(QStringLiteral("fullTextEmptyWarning"));
    fullTextBody->addWidget(m_fullTextWarning);
    m_structureCards->addWidget(fullTextCard, 1, Qt::AlignTop);
    content->addLayout(m_structureCards);

    connect(m_fullTextSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_actions.research.update(
            [checked](ResearchState& state) { state.fullTextAnalysisEnabled = checked; });
        // The switch shows what the state holds until its change comes back.
        const QSignalBlocker blocker(m_fullTextSwitch);
        // m_view is read after the update. If the update has already led to `apply`, it holds the
        // new value and the tick stays. Otherwise it holds the old one: with the switch off, a
        // click ticks the box, and this line clears it again until `apply` sets it.
        m_fullTextSwitch->setChecked(m_view.fullTextSwitchOn);
    });
    return card;
}

QWidget* ResearchProfileCard::buildBatchCard() {
    QVBoxLayout* content = nullptr;
    auto* card = researchSettingsCard(&content, 12);
    card->setObjectName(QStringLiteral("batchSizeCard"));
    content->addLayout(researchSectionHeader(
        QStringLiteral("报告篇数"),
        makeCaption(QStringLiteral("控制单次报告最多处理多少篇论文，会直接影响报告长度和阅读节奏。"))));
    m_batch = new WorkspaceStepper;
    m_batch->setObjectName(QStringLiteral("batchSizeStepper"));
    // These are the same bounds the presenter clamps to, so the batch size that `apply` passes to
    // the stepper is always within its range.
    m_batch->setRange(ResearchProfileEditorPresenter::minimumBatchSize,
                      ResearchProfileEditorPresenter::maximumBatchSize);
    m_batch->setStep(1);
    m_batch->setLabelFormatter([](int value) { return ResearchProfileEditorPresenter::batchLabel(value); });
    content->addWidget(m_batch, 0, Qt::AlignLeft);
    connect(m_batch, &WorkspaceStepper::valueEdited, this,
            [this](int value) { m_actions.workflows.setBatchSize(value); });
    return card;
}

// The comparisons must come before m_view is replaced, or nothing would ever count as changed.
// m_applied forces the first pass: with no topics both lists are empty and equal, yet the chips
// still have to be set up once.
void ResearchProfileCard::apply(const ResearchProfileEditorInputs& in) {
    const auto view = ResearchProfileEditorPresenter::present(in, m_compactStructure);
    const bool topicsChanged = !m_applied || view.topics != m_view.topics;
    const bool abstractChanged = !m_applied || view.abstractToggles != m_view.abstractToggles;
    const bool fullTextChanged = !m_applied || view.fullTextToggles != m_view.fullTextToggles;
    m_view = view;
    m_applied = true;

    // setText moves the cursor to the end, so the field is written only when the text differs.
    // When the user's own typing comes back through the state, the text already matches and a
    // cursor in the middle of a word stays put.
    if (m_topicDraft->text() != view.topicDraft) {
        const QSignalBlocker blocker(m_topicDraft);
        m_topicDraft->setText(view.topicDraft);
    }
    m_topicMessage->setText(view.topicMessage);
    m_topicMessage->setInk(view.topicMessageIsError ? WorkspaceTheme::red() : WorkspaceTheme::secondary());
    if (topicsChanged) {
        rebuildChips();
    }
    m_chipHost->setVisible(!view.topics.isEmpty());
    m_noTopics->setVisible(view.topics.isEmpty());

    m_fullTextCallout->setVisible(view.fullTextActionMessage.has_value());
    m_fullTextCalloutText->setText(view.fullTextActionMessage.value_or(QString()));
    m_noTopicCallout->setVisible(view.showsNoTopicCallout);
    m_structureCards->setDirection(view.stacksStructureCards ? QBoxLayout::TopToBottom
                                                             : QBoxLayout::LeftToRight);

    m_abstractSubtitle->setText(view.abstractSubtitle);
    researchSetDimmed(m_abstractContent, view.abstractCardEnabled);
    m_abstractCallout->setVisible(view.abstractModelCallout.has_value());
    m_abstractCalloutText->setText(view.abstractModelCallout.value_or(QString()));
    // If the toggles are unchanged the boxes can be left alone, even after a refused click,
    // because the click handler has already set the box back to m_view.
    if (abstractChanged) {
        rebuildToggles(m_abstractList, m_abstractBoxes, view.abstractToggles, false);
    }
    m_abstractWarning->setVisible(view.showsAbstractEmptyWarning);

    m_fullTextCaption->setText(view.fullTextCaption);
    researchSetDimmed(m_fullTextContent, view.fullTextCardEnabled);
    {
        // The switch is set on every pass, changed or not. The braces end the blocker straight
        // after setChecked.
        const QSignalBlocker blocker(m_fullTextSwitch);
        m_fullTextSwitch->setChecked(view.fullTextSwitchOn);
    }
    m_fullTextSwitch->setEnabled(view.fullTextSwitchEnabled);
    if (fullTextChanged) {
        rebuildToggles(m_fullTextList, m_fullTextBoxes, view.fullTextToggles, true);
    }
    m_fullTextWarning->setVisible(view.showsFullTextEmptyWarning);

    // The stepper is touched only when its value differs, and the blocker keeps a value that came
    // from the state from going back as an edit.
    if (m_batch->value() != view.batchSize) {
        const QSignalBlocker blocker(m_batch);
        m_batch->setValue(view.batchSize);
    }
}

// The column count depends on the width, so each resize asks for a new layout; layOutChips returns
// early when the count comes out the same.
void ResearchProfileCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutChips();
}

void ResearchProfileCard::rebuildChips() {
    for (auto* chip : m_chips) {
        // Out of the tree at once, deleted later: its own button may be the sender.
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    m_chips.clear();
    for (const QString& topic : m_view.topics) {
        QToolButton* remove = nullptr;
        auto* chip = researchTopicChip(topic, &remove);
        chip->setParent(m_chipHost);
        // The topic is copied into the slot, so the button still names the right one after m_view
        // has been replaced. Removal goes by text and not by position, which would shift as topics
        // come and go.
        const std::string value = stateText(topic);
        connect(remove, &QAbstractButton::clicked, this,
                [this, value] { m_actions.editing.removeResearchTopic(value); });
        m_chips.push_back(chip);
    }
    // layOutChips always computes at least one column, so 0 never matches and the new chips are
    // sure to be placed.
    m_chipColumns = 0;
    layOutChips();
}

// As many columns of at least the minimum width as the editor's width
// holds, the chips in stored order row by row.
void ResearchProfileCard::layOutChips() {
    // Takes the larger of the host's own width and the editor's width less 64. The host's width is
    // never negative, so neither is the result.
    const int available = std::max(m_chipHost->width(), width() - 64);
    // N columns have only N - 1 gaps, so one spacing is added to the available width to let every
    // column count as minimum plus spacing. With a minimum of 150 and 470 available, 480 / 160
    // gives 3 columns, which need exactly 3 * 150 + 2 * 10 = 470; at 469 the division gives 2. A
    // width too small for one column still yields 1.
    const int columns =
        std::max(1, (available + researchChipSpacing) / (m_topicColumnMinWidth + researchChipSpacing));
    // Both tests are needed: the same column count is no reason to stop while the grid does not
    // yet hold every chip.
    if (columns == m_chipColumns && m_chipGrid->count() == static_cast<int>(m_chips.size())) {
        return;
    }
    m_chipColumns = columns;
    // takeAt hands over the layout item, which must be deleted here. Deleting it does not delete
    // the chip, which remains a child of the host and is added again below.
    while (auto* item = m_chipGrid->takeAt(0)) {
        delete item;
    }
    // A QGridLayout does not reduce its column count when items leave. Going from 4 columns to 2
    // without this reset would leave columns 2 and 3 with a stretch of 1 each, holding half the
    // width empty.
    for (int column = 0; column < m_chipGrid->columnCount(); ++column) {
        m_chipGrid->setColumnStretch(column, 0);
    }
    for (std::size_t index = 0; index < m_chips.size(); ++index) {
        const int position = static_cast<int>(index);
        m_chipGrid->addWidget(m_chips[index], position / columns, position % columns);
        // Setting a new parent hides a widget, as rebuildChips does with each chip, so it has to
        // be shown explicitly.
        m_chips[index]->show();
    }
    for (int column = 0; column < columns; ++column) {
        // Equal stretch makes the columns share the width evenly. The topic column minimum only
        // decides how many columns there are and is not imposed on the grid.
        m_chipGrid->setColumnStretch(column, 1);
        m_chipGrid->setColumnMinimumWidth(column, 0);
    }
}

// Existing boxes are reused while the number of toggles stays the same. A box keeps the module and
// object name it was created with, so lists of equal size must hold the same modules in the same
// order; the presenter builds them from the fixed configurable lists.
void ResearchProfileCard::rebuildToggles(QBoxLayout* list, std::vector<QCheckBox*>& boxes,
                                         const std::vector<ResearchModuleToggleView>& toggles,
                                         bool fullText) {
    if (boxes.size() != toggles.size()) {
        for (auto* box : boxes) {
            // Deletion is deferred because an edit made in a box's click handler may lead back
            // here, and that handler still uses the box afterwards.
            box->hide();
            box->setParent(nullptr);
            box->deleteLater();
        }
        boxes.clear();
        for (const auto& toggle : toggles) {
            auto* box = new QCheckBox(toggle.title);
            const auto module = toggle.module;
            box->setObjectName(
                (fullText ? QStringLiteral("fullTextModule:") : QStringLiteral("abstractModule:")) +
                QString::number(static_cast<int>(module)));
            // The slot captures the module by value, since `toggles` belongs to the caller and may
            // be gone by the time of a click.
            connect(box, &QAbstractButton::clicked, this, [this, box, module, fullText](bool checked) {
                if (fullText) {
                    m_actions.editing.setFullTextReportModule(module, checked);
                } else {
                    m_actions.editing.setReportModule(module, checked);
                }
                // The state may refuse: the box shows what it holds until the change comes back.
                const auto& shown = fullText ? m_view.fullTextToggles : m_view.abstractToggles;
                // Searches by module in the view as it stands after the edit. If the state refuses
                // a tick, the click has checked the box but m_view still says unchecked, so the
                // box is cleared. A module that is not in the view leaves the box as it is.
                const auto found =
                    std::find_if(shown.begin(), shown.end(), [module](const ResearchModuleToggleView& each) {
                        return each.module == module;
                    });
                if (found != shown.end()) {
                    const QSignalBlocker blocker(box);
                    box->setChecked(found->checked);
                }
            });
            list->addWidget(box);
            boxes.push_back(box);
        }
    }
    // Runs for new and reused boxes alike. Both lists have the same length by now, so one index
    // serves both, and the blocker keeps setChecked from signalling.
    for (std::size_t index = 0; index < toggles.size(); ++index) {
        const QSignalBlocker blocker(boxes[index]);
        boxes[index]->setText(toggles[index].title);
        boxes[index]->setChecked(toggles[index].checked);
        boxes[index]->setEnabled(toggles[index].enabled);
    }
}

} // namespace vellicor
