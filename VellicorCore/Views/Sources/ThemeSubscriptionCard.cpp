/*
 * Builds the theme subscription card's widgets once and afterwards keeps them in step with a
 * prepared view. The constructor lays out the sections from top to bottom; their handlers turn
 * what the user does into draft updates, catalog requests or editing calls, without touching the
 * other widgets themselves. `apply` is the way back: it compares the new view with the last one
 * applied and redoes the costly parts, the pickers, topic rows and keyword rows, where they
 * differ. Several values travel by position, so the order of combo box items, index boxes and
 * stacked pages must agree between the builders and `apply`.
 */
#include "Views/Sources/ThemeSubscriptionCard.h"

#include "Shell/CatalogRow.h"
#include "Shell/FieldText.h"
#include "Shell/KitWidgets.h"
#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChoice.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceTheme.h"
#include "State/ThemeDraftsConcern.h"
#include "State/ThemeSubscriptionEditing.h"
#include "State/TopicCatalogConcern.h"
#include "Views/Sources/SourcesPresenter.h"

#include <array>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QList>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// The order here is the order of the check boxes, and `apply` pairs the boxes with `view.indices`
// by position without comparing the index itself. The view's list has to follow the same order, or
// a tick would appear on the wrong box.
constexpr std::array themeCardIndices{JournalIndex::ssci, JournalIndex::ahci, JournalIndex::scie,
                                      JournalIndex::esci};

WorkspaceLabel* themeCardHeading(const QString& text) {
    return new WorkspaceLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::DemiBold),
                              WorkspaceColor::paletteText());
}

// "全部" stands for the empty choice; the state's list follows it.
void themeCardFillPicker(QComboBox* picker, const QStringList& names, const QString& selected) {
    // Clearing and refilling moves the current index several times; the blocker keeps those
    // intermediate changes from being signalled until the function returns.
    const QSignalBlocker blocker(picker);
    picker->clear();
    picker->addItem(QStringLiteral("全部"));
    picker->addItems(names);
    // `indexOf` gives -1 for a name that is not in the list, which falls back to the first item.
    // Otherwise the extra first item shifts the place by one: with names A, B, C and B selected,
    // `row` is 1 and the picker shows item 2.
    const auto row = names.indexOf(selected);
    picker->setCurrentIndex(selected.isEmpty() || row < 0 ? 0 : row + 1);
}

// The inverse of the filling above: item 0, or no item at all (-1), becomes the empty string, and
// other rows give their own text. Reading the text from the picker means the choice is the one the
// user saw, even if the state's list has changed since.
std::string themeCardPicked(const QComboBox* picker, int row) {
    return row <= 0 ? std::string() : stateText(picker->itemText(row));
}

// The segmented control identifies its options by string. The options, the click handler and
// `apply` all go through this function, so the two spellings cannot drift apart.
QString themeCardModeValue(TopicSubscriptionMode mode) {
    return mode == TopicSubscriptionMode::classic ? QStringLiteral("classic") : QStringLiteral("latest");
}

} // namespace

// What a keyword row is built from.
struct ThemeKeywordRowShape {
    // The place in the list, counted from 0. It serves as the row's key and as the clause index
    // that the row's handlers pass on.
    int row = 0;
    QString label;
    QString placeholder;
    bool removable = false;
    bool showsOperator = false;

    // Term, inclusion mode and chosen operator are left out of the shape on purpose of comparison:
    // two rows that differ just in those count as equal, so typing does not make a row look
    // changed.
    bool operator==(const ThemeKeywordRowShape&) const = default;
};

ThemeSubscriptionCard::ThemeSubscriptionCard(Actions actions, QWidget* parent)
    : JournalSubscriptionCard(QStringLiteral("按主题订阅"),
                              QStringLiteral("point.3.connected.trianglepath.dotted"), parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("themeSubscriptionCard"));
    // The sections share one parent widget, so `apply` can lock the whole card with a single
    // `setEnabled`; Qt disables child widgets together with their parent.
    m_body = new QWidget;
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    content()->addWidget(m_body);
    body->addWidget(
        makeCaption(QStringLiteral("一个工作流只能保存 1 条主题订阅。可以只限定 "
                                   "topic，也可以只限定英文关键词，也可以同时限定两者；同时填写时按 AND "
                                   "逻辑抓取。")));

    // The order of these calls is the order on screen, since each one appends to the same vertical
    // layout.
    buildTopicSearch(body);

    buildTopicChoice(body);

    buildFetchMode(body);

    buildIndices(body);

    buildKeywords(body);
}

// Defined here because the header merely forward declares `RowList`, and destroying the
// `unique_ptr` members needs the complete type.
ThemeSubscriptionCard::~ThemeSubscriptionCard() = default;

void ThemeSubscriptionCard::buildTopicSearch(QVBoxLayout* body) {
    // Topic browser.
    auto* search = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("topicCatalogSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索 topic 名称或关键词"));
    // `textEdited` is emitted for the user's typing and not for `setText`, so text written by the
    // program does not come back as an edit. Typing just stores the text; the catalog is reloaded
    // on Return or by the button.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.topicCatalog.update(
            [value = stateText(text)](TopicCatalogState& state) { state.topicCatalogSearchText = value; });
    });
    connect(m_search, &QLineEdit::returnPressed, this,
            [this] { letRun(m_actions.topicCatalog.reloadTopicCatalogBrowser()); });
    search->addWidget(m_search, 1);
    auto* searchButton = new WorkspaceButton(QStringLiteral("搜索"));
    connect(searchButton, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.topicCatalog.reloadTopicCatalogBrowser()); });
    search->addWidget(searchButton);
    auto* clear = new WorkspaceButton(QStringLiteral("清空"));
    clear->setObjectName(QStringLiteral("topicCatalogClear"));
    // The stored text is emptied before the reload is asked for; in the other order the reload
    // would be requested while the old text was still in the state.
    connect(clear, &QAbstractButton::clicked, this, [this] {
        m_actions.topicCatalog.update([](TopicCatalogState& state) { state.topicCatalogSearchText.clear(); });
        letRun(m_actions.topicCatalog.reloadTopicCatalogBrowser());
    });
    search->addWidget(clear);
    body->addLayout(search);

    auto* levels = new QHBoxLayout;
    // Adds one label and picker pair to the shared row. The stretch of 1 on each picker divides
    // the spare width evenly among the three. The pickers start without items and are filled by
    // the first `apply`.
    auto addLevel = [levels](const QString& label, const QString& name) {
        levels->addWidget(new WorkspaceLabel(label, WorkspaceTextStyle::body));
        auto* picker = new QComboBox;
        picker->setObjectName(name);
        levels->addWidget(picker, 1);
        return picker;
    };
    m_domain = addLevel(QStringLiteral("Domain"), QStringLiteral("topicDomain"));
    m_field = addLevel(QStringLiteral("Field"), QStringLiteral("topicField"));
    m_subfield = addLevel(QStringLiteral("Subfield"), QStringLiteral("topicSubfield"));
    // `activated` reports a choice made by the user, not a `setCurrentIndex` from code, so
    // refilling the pickers in `apply` does not start another catalog update. It is also emitted
    // when the same item is chosen again.
    connect(m_domain, &QComboBox::activated, this, [this](int row) {
        letRun(m_actions.topicCatalog.updateTopicCatalogDomain(themeCardPicked(m_domain, row)));
    });
    connect(m_field, &QComboBox::activated, this, [this](int row) {
        letRun(m_actions.topicCatalog.updateTopicCatalogField(themeCardPicked(m_field, row)));
    });
    connect(m_subfield, &QComboBox::activated, this, [this](int row) {
        letRun(m_actions.topicCatalog.updateTopicCatalogSubfield(themeCardPicked(m_subfield, row)));
    });
    body->addLayout(levels);
}

void ThemeSubscriptionCard::buildTopicChoice(QVBoxLayout* body) {
    m_chosen = new WorkspaceRoundedBox;
    m_chosen->setObjectName(QStringLiteral("chosenTopic"));
    m_chosen->setCornerRadius(12.0);
    m_chosen->setFill(WorkspaceTheme::secondary().withOpacity(0.08));
    auto* chosen = new QHBoxLayout(m_chosen);
    chosen->setContentsMargins(12, 12, 12, 12);
    chosen->setSpacing(12);
    auto* chosenTexts = new QVBoxLayout;
    chosenTexts->setSpacing(4);
    m_chosenName = themeCardHeading(QString());
    chosenTexts->addWidget(m_chosenName);
    m_chosenSummary = makeCaption(QString());
    chosenTexts->addWidget(m_chosenSummary);
    chosen->addLayout(chosenTexts, 1);
    auto* clearTopic = new WorkspaceButton(QStringLiteral("清除 topic"));
    clearTopic->setObjectName(QStringLiteral("clearTopic"));
    connect(clearTopic, &QAbstractButton::clicked, this,
            [this] { m_actions.themeEditing.clearThemeTopicSelection(); });
    chosen->addWidget(clearTopic, 0, Qt::AlignTop);
    body->addWidget(m_chosen);

    // Page 0 is the empty message and page 1 the scrolling list. `apply` switches by these
    // numbers, so the pages must be added in this order.
    m_topicStack = new QStackedWidget;
    m_topicEmpty = new WorkspaceEmptyState(QString(), QStringLiteral("magnifyingglass"));
    m_topicEmpty->setMinimumHeight(180);
    m_topicStack->addWidget(m_topicEmpty);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* topicsHost = new QWidget;
    m_topicRows = new QVBoxLayout(topicsHost);
    m_topicRows->setContentsMargins(0, 0, 0, 0);
    m_topicRows->setSpacing(10);
    // The list works on `m_topicRows`, so that layout has to exist first. The function passed in
    // builds the divider, a square box one pixel high; the rows themselves come later from
    // `rebuildTopics`.
    m_topicList = std::make_unique<RowList>(m_topicRows,
                                            RowList::Options{[] {
                                                                 auto* divider = new WorkspaceRoundedBox;
                                                                 divider->setFixedHeight(1);
                                                                 divider->setCornerRadius(0.0);
                                                                 divider->setFill(WorkspaceTheme::border());
                                                                 return static_cast<QWidget*>(divider);
                                                             },
                                                             true,
                                                             {}});
    // The host gets its layout before it is handed over: Qt requires this order, as a layout added
    // after `setWidget` would leave the content invisible. The scroll area then owns the host.
    scroll->setWidget(topicsHost);
    m_topicStack->addWidget(scroll);
    body->addWidget(m_topicStack);
}

void ThemeSubscriptionCard::buildFetchMode(QVBoxLayout* body) {
    // Fetch mode and its threshold.
    body->addWidget(themeCardHeading(QStringLiteral("抓取模式")));
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(12);
    m_mode = new WorkspaceSegmentedControl;
    m_mode->setObjectName(QStringLiteral("topicMode"));
    m_mode->setMaximumWidth(240);
    m_mode->setOptions(
        {{themeCardModeValue(TopicSubscriptionMode::latest), QStringLiteral("前沿文献"), true},
         {themeCardModeValue(TopicSubscriptionMode::classic), QStringLiteral("经典文献"), true}});
    // A value other than the classic one is taken as latest, the same fallback that
    // `themeCardModeValue` uses in the other direction.
    connect(m_mode, &WorkspaceSegmentedControl::activated, this, [this](const QString& value) {
        const auto mode = value == themeCardModeValue(TopicSubscriptionMode::classic)
                              ? TopicSubscriptionMode::classic
                              : TopicSubscriptionMode::latest;
        m_actions.themeDrafts.update(
            [mode](ThemeDraftsState& drafts) { ThemeCardPresenter::setMode(drafts, mode); });
    });
    modeRow->addWidget(m_mode);
    m_threshold = new QLineEdit;
    m_threshold->setObjectName(QStringLiteral("topicThreshold"));
    m_threshold->setMaximumWidth(180);
    // The text goes into the drafts as typed, with no number check at this point, so a half-typed
    // threshold can be stored as well.
    connect(m_threshold, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.themeDrafts.update([value = stateText(text)](ThemeDraftsState& drafts) {
            ThemeCardPresenter::setThreshold(drafts, value);
        });
    });
    modeRow->addWidget(m_threshold);
    auto* restore = new WorkspaceButton(QStringLiteral("恢复默认值"));
    restore->setObjectName(QStringLiteral("restoreThreshold"));
    // Does not write the field directly. The presenter changes the drafts, and the restored text
    // appears when the next view is applied.
    connect(restore, &QAbstractButton::clicked, this, [this] {
        m_actions.themeDrafts.update(
            [](ThemeDraftsState& drafts) { ThemeCardPresenter::restoreDefaultThreshold(drafts); });
    });
    modeRow->addWidget(restore);
    modeRow->addStretch(1);
    body->addLayout(modeRow);
    m_explanation = makeCaption(QString());
    body->addWidget(m_explanation);
}

void ThemeSubscriptionCard::buildIndices(QVBoxLayout* body) {
    // Citation indices.
    body->addWidget(themeCardHeading(QStringLiteral("限定索引")));
    body->addWidget(makeCaption(QStringLiteral(
        "主题订阅与索引限定为 AND 逻辑；抓取完成后只会保存命中所选索引的 A&HCI / SCI / SSCI / ESCI 文献。")));
    auto* indices = new QHBoxLayout;
    for (const auto index : themeCardIndices) {
        // "&" would be read as a mnemonic marker ("A&HCI").
        auto* box = new QCheckBox(
            SourcesPresenter::indexLabel(index).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The object name keeps the label with its single ampersand, unlike the text on the box,
        // so a lookup by name must use the undoubled form.
        box->setObjectName(QStringLiteral("themeIndex:") + SourcesPresenter::indexLabel(index));
        // `clicked` is not emitted by `setChecked`, so ticks set in `apply` are not written back
        // as edits. The index is captured by value because the loop variable is gone by the time
        // of a click.
        connect(box, &QAbstractButton::clicked, this, [this, index](bool ticked) {
            m_actions.themeDrafts.update([index, ticked](ThemeDraftsState& drafts) {
                ThemeCardPresenter::setIndex(drafts, index, ticked);
            });
        });
        indices->addWidget(box);
        // Kept in the order of creation, which is what lets `apply` match box and value by
        // position.
        m_indexBoxes.push_back(box);
    }
    indices->addStretch(1);
    body->addLayout(indices);
}

void ThemeSubscriptionCard::buildKeywords(QVBoxLayout* body) {
    // Keywords.
    body->addWidget(themeCardHeading(QStringLiteral("英文关键词")));
    body->addWidget(makeCaption(QStringLiteral(
        "可只填关键词，不选 topic；支持包含/排除与 AND / OR 组合。可选关键词不再固定 3 个，上限 5 个。")));
    auto* keywordsHost = new QWidget;
    m_keywordRows = new QVBoxLayout(keywordsHost);
    m_keywordRows->setContentsMargins(0, 0, 0, 0);
    m_keywordRows->setSpacing(10);
    // Starts without rows. The first `apply` fills it, because until then `m_applied` is false and
    // the rows are rebuilt whatever their number.
    m_keywordList = std::make_unique<RowList>(m_keywordRows);
    body->addWidget(keywordsHost);
    m_addKeyword = new WorkspaceButton(QStringLiteral("添加可选关键词"));
    m_addKeyword->setObjectName(QStringLiteral("addKeywordRow"));
    connect(m_addKeyword, &QAbstractButton::clicked, this, [this] {
        m_actions.themeDrafts.update(
            [](ThemeDraftsState& drafts) { ThemeCardPresenter::addKeywordRow(drafts); });
    });
    body->addWidget(m_addKeyword, 0, Qt::AlignLeft);

    m_expression = makeCaption(QString());
    m_expression->setObjectName(QStringLiteral("keywordExpression"));
    body->addWidget(m_expression);
    m_meaning = makeCaption(QString());
    m_meaning->setObjectName(QStringLiteral("keywordMeaning"));
    body->addWidget(m_meaning);
    m_error = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption);
    m_error->setObjectName(QStringLiteral("topicEntryError"));
    m_error->setInk(WorkspaceTheme::red());
    m_error->setWordWrap(true);
    body->addWidget(m_error);
    // Created without a caption; the text depends on the state and arrives as `saveTitle` with
    // each view.
    m_save = new WorkspaceButton(QString(), WorkspaceButtonKind::prominent);
    m_save->setObjectName(QStringLiteral("saveTheme"));
    connect(m_save, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.themeEditing.saveThemeSubscription()); });
    body->addWidget(m_save, 0, Qt::AlignLeft);
}

// Brings the widgets in line with `view`. `m_view` still holds the previous view during the
// comparisons, and while `m_applied` is false each comparison is bypassed, so the first call fills
// everything, even from a view equal to a default one. Cheap properties are set on each call
// without comparing.
void ThemeSubscriptionCard::apply(const ThemeCardView& view) {
    setDimmed(view.locked);
    m_body->setEnabled(!view.locked);
    showFieldText(m_search, view.searchText);
    // Filling a picker throws its items away and adds them again, so it is skipped while both the
    // names and the selection are unchanged. The same test guards the two lower levels, each with
    // its own list.
    if (!m_applied || view.domains != m_view.domains || view.selectedDomain != m_view.selectedDomain) {
        themeCardFillPicker(m_domain, view.domains, view.selectedDomain);
    }
    if (!m_applied || view.fields != m_view.fields || view.selectedField != m_view.selectedField) {
        themeCardFillPicker(m_field, view.fields, view.selectedField);
    }
    if (!m_applied || view.subfields != m_view.subfields ||
        view.selectedSubfield != m_view.selectedSubfield) {
        themeCardFillPicker(m_subfield, view.subfields, view.selectedSubfield);
    }
    m_field->setEnabled(view.fieldEnabled);
    m_subfield->setEnabled(view.subfieldEnabled);
    m_chosen->setVisible(view.chosenTopic.has_value());
    m_chosenName->setText(view.chosenTopic.value_or(QString()));
    m_chosenSummary->setText(view.chosenTopicSummary);
    // An empty summary is hidden instead of leaving a blank line under the topic's name.
    m_chosenSummary->setVisible(!view.chosenTopicSummary.isEmpty());
    m_topicEmpty->setTitle(view.topicsEmptyMessage);
    if (!m_applied || view.topics != m_view.topics) {
        rebuildTopics(view.topics);
    }
    // 0 is the page with the empty message, 1 the list, as added in `buildTopicChoice`.
    m_topicStack->setCurrentIndex(view.topics.empty() ? 0 : 1);

    m_mode->setSelection(themeCardModeValue(view.mode));
    showFieldText(m_threshold, view.threshold);
    m_threshold->setPlaceholderText(view.thresholdPlaceholder);
    m_explanation->setText(view.thresholdExplanation);
    // Bounded by both sizes, so a view with fewer entries than boxes leaves the remaining boxes as
    // they were instead of reading past its end.
    for (std::size_t index = 0; index < m_indexBoxes.size() && index < view.indices.size(); ++index) {
        const QSignalBlocker blocker(m_indexBoxes[index]);
        m_indexBoxes[index]->setChecked(view.indices[index].second);
    }
    // Going from two rows to three changes more than the new row: the former last row gains its
    // operator menu, so the shapes of the whole list are passed on. While the number stays the
    // same, as during typing, the existing fields stay in place and keep their focus and cursor.
    if (!m_applied || view.keywordRows.size() != m_view.keywordRows.size()) {
        rebuildKeywords(view.keywordRows);
    }
    // Rows rebuilt only when their number changes; their contents follow here.
    for (std::size_t row = 0;
         row < view.keywordRows.size() && row < static_cast<std::size_t>(m_keywordList->count()); ++row) {
        const auto& keyword = view.keywordRows[row];
        auto* block = m_keywordList->widget(static_cast<int>(row));
        // The parts of a row are found by the object names set in `rebuildKeywords`; renaming one
        // there without changing it here would silently stop that part from being updated.
        if (auto* term = block->findChild<QLineEdit*>(QStringLiteral("keywordTerm"))) {
            showFieldText(term, keyword.term);
        }
        if (auto* mode = block->findChild<QComboBox*>(QStringLiteral("keywordMode"))) {
            const QSignalBlocker blocker(mode);
            mode->setCurrentIndex(keyword.mode == KeywordInclusionMode::exclude ? 1 : 0);
        }
        // A row without an operator menu yields null here and is passed over.
        if (auto* op = block->findChild<QComboBox*>(QStringLiteral("keywordOperator"))) {
            const QSignalBlocker blocker(op);
            const auto value = keyword.nextOperator;
            // No operator is item 0, AND is 1 and OR is 2, matching the order in which
            // `rebuildKeywords` adds the items and reads the choice back.
            op->setCurrentIndex(!value ? 0 : *value == KeywordBooleanOperator::andOperator ? 1 : 2);
        }
    }
    m_addKeyword->setVisible(view.canAddKeywordRow);
    // The expression, the meaning and the error are optional; an absent one is hidden and its text
    // emptied, so an old message does not linger in the label.
    m_expression->setVisible(view.expression.has_value());
    m_expression->setText(view.expression.value_or(QString()));
    m_meaning->setVisible(view.meaning.has_value());
    m_meaning->setText(view.meaning.value_or(QString()));
    m_error->setVisible(view.error.has_value());
    m_error->setText(view.error.value_or(QString()));
    m_save->setText(view.saveTitle);
    // Stored last, because the comparisons above need the previous view. Setting it earlier would
    // make each of them find no difference.
    m_view = view;
    m_applied = true;
}

void ThemeSubscriptionCard::rebuildTopics(const std::vector<TopicRowView>& topics) {
    // A row stands for its topic; a changed row is built again.
    m_topicList->update(
        topics, [](const TopicRowView& topic) { return topic.title; },
        [this](const TopicRowView& topic, std::size_t) {
            // Stays null for a topic without keywords, and is passed on like that so the row gets
            // no empty caption.
            WorkspaceLabel* keywords = nullptr;
            if (!topic.keywords.isEmpty()) {
                keywords = makeCaption(topic.keywords);
                keywords->setObjectName(QStringLiteral("topicKeywords"));
            }
            auto* choose = new WorkspaceButton(topic.buttonTitle, WorkspaceButtonKind::prominent);
            choose->setObjectName(QStringLiteral("chooseTopic"));
            choose->setEnabled(topic.buttonEnabled);
            // The entry is copied into the handler because `topic` refers to an element of the
            // caller's vector, which may be gone when the button is clicked.
            connect(choose, &QAbstractButton::clicked, this,
                    [this, entry = topic.entry] { m_actions.themeEditing.selectThemeTopic(entry); });
            return makeCatalogRow(QStringLiteral("topicRow"), topic.title, topic.subtitle, keywords, choose);
        });
}

// Reduces the rows to their shapes and hands those to the list, with the place as key. The builder
// below leaves the term, the mode and the operator at their defaults, so a call must be followed
// by the loop in `apply` that fills them in.
void ThemeSubscriptionCard::rebuildKeywords(const std::vector<KeywordRowView>& rows) {
    // A row is its place in the list and its shape; what is typed in it
    // follows in `apply` without building it again.
    std::vector<ThemeKeywordRowShape> shapes;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        shapes.push_back({static_cast<int>(index), rows[index].label, rows[index].placeholder,
                          rows[index].removable, rows[index].showsOperator});
    }
    m_keywordList->update(
        shapes, [](const ThemeKeywordRowShape& shape) { return QString::number(shape.row); },
        [this](const ThemeKeywordRowShape& keyword, std::size_t) {
            // Copied out of the shape because `shapes` is local to this function, while the
            // handlers below run long after it has returned.
            const int row = keyword.row;
            auto* block = new QWidget;
            block->setObjectName(QStringLiteral("keywordRow"));
            auto* layout = new QVBoxLayout(block);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            auto* header = new QHBoxLayout;
            header->addWidget(themeCardHeading(keyword.label));
            header->addStretch(1);
            if (keyword.removable) {
                auto* remove = new WorkspaceButton(QStringLiteral("移除"));
                remove->setObjectName(QStringLiteral("removeKeyword"));
                // Removing goes through the editing rules and not through a presenter edit like
                // the other controls of the row. The handler passes the place the row had when it
                // was built; a view with a different number of rows then leads to new shapes,
                // numbered from 0 again.
                connect(remove, &QAbstractButton::clicked, this,
                        [this, row] { m_actions.themeEditing.removeKeywordDraftClause(row); });
                header->addWidget(remove);
            }
            layout->addLayout(header);
            auto* input = new QHBoxLayout;
            input->setSpacing(12);
            auto* mode = new QComboBox;
            mode->setObjectName(QStringLiteral("keywordMode"));
            mode->setAccessibleName(QStringLiteral("关键词匹配方式"));
            // Item 1 is exclude, both in the handler below and where `apply` sets the index, so
            // the order of the two items is part of the contract.
            mode->addItems({QStringLiteral("包含"), QStringLiteral("排除")});
            mode->setFixedWidth(110);
            connect(mode, &QComboBox::activated, this, [this, row](int choice) {
                const auto value =
                    choice == 1 ? KeywordInclusionMode::exclude : KeywordInclusionMode::include;
                m_actions.themeDrafts.update([row, value](ThemeDraftsState& drafts) {
                    ThemeCardPresenter::setKeywordMode(drafts, row, value);
                });
            });
            input->addWidget(mode);
            auto* term = new QLineEdit;
            term->setObjectName(QStringLiteral("keywordTerm"));
            term->setPlaceholderText(keyword.placeholder);
            // Writes the term of this row alone. The edit leaves the shape untouched, so the field
            // being typed in is not replaced.
            connect(term, &QLineEdit::textEdited, this, [this, row](const QString& text) {
                m_actions.themeDrafts.update([row, value = stateText(text)](ThemeDraftsState& drafts) {
                    ThemeCardPresenter::setKeywordTerm(drafts, row, value);
                });
            });
            input->addWidget(term, 1);
            layout->addLayout(input);
            // The menu joins this row to the one below it, which is why its choice is stored under
            // this row's number.
            if (keyword.showsOperator) {
                auto* label =
                    new WorkspaceLabel(QStringLiteral("逻辑词"),
                                       WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::DemiBold),
                                       WorkspaceColor::paletteText());
                layout->addWidget(label);
                auto* op = new QComboBox;
                op->setObjectName(QStringLiteral("keywordOperator"));
                op->setAccessibleName(QStringLiteral("逻辑词"));
                op->addItems({QStringLiteral("请选择"), QStringLiteral("AND"), QStringLiteral("OR")});
                op->setFixedWidth(110);
                connect(op, &QComboBox::activated, this, [this, row](int choice) {
                    // Stays empty for item 0, so going back to the prompt clears an operator
                    // chosen before. Choosing OR, item 2, stores `orOperator`, which `apply` shows
                    // as item 2 again.
                    std::optional<KeywordBooleanOperator> value;
                    if (choice == 1) {
                        value = KeywordBooleanOperator::andOperator;
                    } else if (choice == 2) {
                        value = KeywordBooleanOperator::orOperator;
                    }
                    m_actions.themeDrafts.update([row, value](ThemeDraftsState& drafts) {
                        ThemeCardPresenter::setKeywordOperator(drafts, row, value);
                    });
                });
                layout->addWidget(op);
            }
            return block;
        });
}

} // namespace vellicor
