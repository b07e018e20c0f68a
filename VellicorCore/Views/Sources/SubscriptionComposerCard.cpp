/*
 * Shows the current subscriptions and a separate sheet for adding and editing them, for one fixed
 * route or, without one, for a route picked in the sheet. User input leaves through m_actions; the
 * resulting state returns through apply, which compares the new view with m_view and rebuilds the
 * lists that differ. The sheet is built on demand and its theme card later still, so those members
 * can be null and are checked before use. Whatever is built late is filled from m_view, provided
 * an apply has already happened.
 */
#include "Views/Sources/SubscriptionComposerCard.h"

#include "Shell/CatalogRow.h"
#include "Shell/FieldText.h"
#include "Shell/KitWidgets.h"
#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSheet.h"
#include "Shell/WorkspaceTheme.h"
#include "State/JournalCatalogBrowser.h"
#include "State/JournalSubscriptions.h"
#include "State/JournalSubscriptionsConcern.h"
#include "State/ThemeSubscriptionEditing.h"
#include "State/TopicCatalogConcern.h"
#include "Views/Sources/JournalSubscriptionCard.h"
#include "Views/Sources/ThemeSubscriptionCard.h"

#include <algorithm>
#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Row order of the index picker. The fill loop, the activated handler and applyEditor all
// translate by position in this array, so a reordering here carries through to all three.
constexpr std::array composerFilterIndices{JournalCatalogFilterIndex::all, JournalCatalogFilterIndex::ssci,
                                           JournalCatalogFilterIndex::ahci, JournalCatalogFilterIndex::scie,
                                           JournalCatalogFilterIndex::esci};

// Makes a new line on each call, because a widget can have only one place in a layout. Both row
// lists take this function as their divider option.
QWidget* composerDivider() {
    auto* line = new WorkspaceRoundedBox;
    line->setFixedHeight(1);
    line->setCornerRadius(0.0);
    line->setFill(WorkspaceTheme::border());
    return line;
}

// The editor sheet. Return belongs to the field that has it (the catalogue
// search reloads, the ISSN field does nothing), never to a dialog button;
// Escape still closes the sheet.
class ComposerEditorSheet final : public WorkspaceSheet {
public:
    explicit ComposerEditorSheet(QWidget* parent)
        : WorkspaceSheet(QStringLiteral("文献订阅"), parent) {}

protected:
    // QLineEdit emits returnPressed and then lets the key travel on to its parents. Without this
    // stop, QDialog would click its default button, so Return in the search field could also press
    // a button of the sheet.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

SubscriptionComposerCard::SubscriptionComposerCard(Actions actions,
                                                   std::optional<SubscriptionRouteKind> route,
                                                   int listMinHeight, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_route(route)
    , m_subscriptionRoute(route == SubscriptionRouteKind::theme ? 1 : 0) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    m_statusBox = new WorkspaceRoundedBox;
    m_statusBox->setObjectName(QStringLiteral("composerRouteStatus"));
    m_statusBox->setCornerRadius(12.0);
    auto* statusLayout = new QVBoxLayout(m_statusBox);
    statusLayout->setContentsMargins(12, 10, 12, 10);
    m_statusLabel = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption);
    m_statusLabel->setWordWrap(true);
    statusLayout->addWidget(m_statusLabel);
    layout->addWidget(m_statusBox);

    auto* summaryRow = new QHBoxLayout;
    m_summary = new WorkspaceLabel(QString(), WorkspaceTextStyle::callout);
    m_summary->setObjectName(QStringLiteral("enabledSummary"));
    m_summary->setInk(WorkspaceTheme::secondary());
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    m_addButton = new WorkspaceButton(QStringLiteral("添加订阅"), WorkspaceButtonKind::prominent);
    m_addButton->setObjectName(QStringLiteral("addSubscription"));
    m_addButton->setSymbol(QStringLiteral("plus"));
    // The button does nothing but open the sheet; the route shown there is whatever
    // m_subscriptionRoute holds at that moment.
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { setEditorPresented(true); });
    summaryRow->addWidget(m_addButton);
    layout->addLayout(summaryRow);

    auto* current = new JournalSubscriptionCard(QStringLiteral("当前订阅"), QStringLiteral("tray.full"));
    current->setObjectName(QStringLiteral("currentSubscriptions"));
    // The placeholder's height only counts while it shows.
    m_listEmpty = new WorkspaceEmptyState(QStringLiteral("还没有添加订阅"), QStringLiteral("newspaper"));
    m_listEmpty->setObjectName(QStringLiteral("noSubscriptions"));
    // Set on the placeholder rather than on the card, so the card can shrink below this height
    // once rows replace the placeholder.
    m_listEmpty->setMinimumHeight(listMinHeight);
    current->content()->addWidget(m_listEmpty);
    m_rowsHost = new QWidget;
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    m_rowList = std::make_unique<RowList>(m_rows, RowList::Options{composerDivider, false, {}});
    current->content()->addWidget(m_rowsHost);
    layout->addWidget(current);

    layout->addStretch(1);

    // The sheet is built when it first opens: most visits to the page (and
    // the guide's first step) never open it.
    letRun(m_actions.journalCatalog.reloadJournalCatalogBrowser());
    // Both catalogues are reloaded whatever the fixed route is, and before the sheet that shows
    // them exists.
    letRun(m_actions.theme.topicCatalog.reloadTopicCatalogBrowser());
}

// Runs once, at the first call of setEditorPresented(true), editorSheet or a themeCard call that
// needs the sheet. The order counts: the parts need m_editor, and setSubscriptionRoute can place
// the theme card only after buildEditorCards has made m_cards and m_editorStatus.
void SubscriptionComposerCard::buildEditor() {
    if (m_editor) {
        return;
    }
    // The sheet: the page header with "完成", the route picker when no route
    // is fixed, and the route's cards in a scroll area.
    m_editor = new ComposerEditorSheet(this);
    m_editor->setObjectName(QStringLiteral("subscriptionEditor"));
    // 820 by 700, shortened to fit a smaller screen (the cards scroll).
    m_editor->setMinimumWidth(820);
    m_editor->resize(820, 700);
    m_editor->setAutoFillBackground(true);
    {
        auto palette = m_editor->palette();
        palette.setColor(QPalette::Window, WorkspaceTheme::background().resolved(palette));
        m_editor->setPalette(palette);
    }
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(24, 24, 24, 24);
    editor->setSpacing(20);
    buildEditorHeader(editor);
    buildRoutePicker(editor);
    buildEditorCards(editor);
    // The route has not changed, but this call brings the new widgets in line with it: it shows or
    // hides the journal cards, creates the theme card if needed and marks the picker.
    setSubscriptionRoute(m_subscriptionRoute);
    if (m_applied) {
        // The view passed in is m_view itself, so each comparison inside would find no difference.
        // The true for fresh forces the category picker and the results to be filled.
        applyEditor(m_view, true);
    }
}

void SubscriptionComposerCard::buildEditorHeader(QVBoxLayout* editor) {
    auto* editorHeader = new QHBoxLayout;
    // The header takes the width beside "完成", so its subtitle wraps only
    // where the sheet is too narrow for it.
    auto* header = new WorkspacePageHeader(
        m_editor->windowTitle(), QStringLiteral("每个工作流使用期刊、主题或问题主动追踪中的一种订阅方式。"));
    header->setObjectName(QStringLiteral("subscriptionEditorHeader"));
    editorHeader->addWidget(header, 1);
    auto* done = new WorkspaceButton(QStringLiteral("完成"));
    done->setObjectName(QStringLiteral("editorDone"));
    // Escape rejects the dialog, which ends up here as well.
    connect(done, &QAbstractButton::clicked, this, [this] { setEditorPresented(false); });
    // Needed for closings that do not go through setEditorPresented. That method hides the dialog,
    // which does not emit finished, and so it sets the flag itself.
    connect(m_editor, &QDialog::finished, this, [this] { m_editorPresented = false; });
    editorHeader->addWidget(done, 0, Qt::AlignVCenter);
    editor->addLayout(editorHeader);
}

// With a fixed route there is nothing to pick and m_routePicker stays null, which is why the other
// methods check it.
void SubscriptionComposerCard::buildRoutePicker(QVBoxLayout* editor) {
    if (m_route) {
        return;
    }
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(10);
    pickerRow->addWidget(new WorkspaceLabel(QStringLiteral("订阅方式"), WorkspaceTextStyle::body));
    m_routePicker = new WorkspaceSegmentedControl;
    m_routePicker->setObjectName(QStringLiteral("subscriptionRoutePicker"));
    m_routePicker->setFixedWidth(340);
    // The ids are the values of m_subscriptionRoute as text, so toInt in the handler turns a
    // choice straight into a route. Both options start enabled; applyEditor replaces them once a
    // lock is known.
    m_routePicker->setOptions({{QStringLiteral("0"), QStringLiteral("按期刊订阅"), true},
                               {QStringLiteral("1"), QStringLiteral("按主题订阅"), true}});
    connect(m_routePicker, &WorkspaceChoiceRow::activated, this,
            [this](const QString& value) { setSubscriptionRoute(value.toInt()); });
    pickerRow->addWidget(m_routePicker);
    pickerRow->addStretch(1);
    editor->addLayout(pickerRow);
}

void SubscriptionComposerCard::buildEditorCards(QVBoxLayout* editor) {
    auto* cardsScroll = new QScrollArea;
    cardsScroll->setObjectName(QStringLiteral("subscriptionEditorScroll"));
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cardsScroll->viewport()->setAutoFillBackground(false);
    auto* cardsHost = new QWidget;
    auto* cards = new QVBoxLayout(cardsHost);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(18);
    m_cards = cards;
    // An absent route also passes this test, so a composer without a fixed route gets the journal
    // cards as well as a theme card later. On a fixed theme route the journal members stay null.
    if (m_route != SubscriptionRouteKind::theme) {
        m_journalCards = new QWidget;
        auto* journalCards = new QVBoxLayout(m_journalCards);
        journalCards->setContentsMargins(0, 0, 0, 0);
        journalCards->setSpacing(18);
        journalCards->addWidget(buildCatalogueCard());
        journalCards->addWidget(buildManualCard());
        cards->addWidget(m_journalCards);
    }
    // The theme card is built when its route is first shown.
    m_editorStatus = makeCaption(QString());
    // Also marks where buildThemeCard inserts. Without a fixed route the journal cards are at
    // index 0 and this label at 1; the theme card goes in at 1 and pushes the label to 2.
    cards->addWidget(m_editorStatus);
    cards->addStretch(1);
    cardsScroll->setWidget(cardsHost);
    // Must follow setWidget, which turns background filling on for the widget it takes. Set any
    // earlier, this would be undone and the host would paint over the sheet's background.
    cardsHost->setAutoFillBackground(false);
    editor->addWidget(cardsScroll, 1);
}

// Builds the sheet if necessary but does not open it, so the result is not null even before the
// user has asked for the editor.
QDialog* SubscriptionComposerCard::editorSheet() {
    buildEditor();
    return m_editor;
}

// Creates the card if needed, even while the sheet is on the journal side, where it stays hidden.
// On the fixed journal route it returns null and does not build the sheet.
ThemeSubscriptionCard* SubscriptionComposerCard::themeCard() {
    if (m_route != SubscriptionRouteKind::journal) {
        buildEditor();
        buildThemeCard();
    }
    return m_themeCard;
}

void SubscriptionComposerCard::buildThemeCard() {
    // Lets setSubscriptionRoute call this freely: a second call, a call before the sheet exists
    // and a call on the journal route all do nothing. buildEditor catches up on a route that was
    // chosen before the sheet existed.
    if (m_themeCard || !m_editor || m_route == SubscriptionRouteKind::journal) {
        return;
    }
    m_themeCard = new ThemeSubscriptionCard(m_actions.theme);
    m_cards->insertWidget(m_cards->indexOf(m_editorStatus), m_themeCard);
    m_themeCard->setVisible(m_subscriptionRoute != 0);
    // A card created after an apply would otherwise stay unfilled until the next state change.
    // Before the first apply m_view holds only defaults, so it is not used.
    if (m_applied) {
        m_themeCard->apply(m_view.theme);
    }
}

QWidget* SubscriptionComposerCard::buildCatalogueCard() {
    m_catalogueCard =
        new JournalSubscriptionCard(QStringLiteral("按期刊目录添加"), QStringLiteral("books.vertical"));
    m_catalogueCard->setObjectName(QStringLiteral("journalCatalogCard"));
    auto* search = new QHBoxLayout;
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("journalCatalogSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("搜索期刊名称"));
    // textEdited fires for typing but not for setText, so text that applyEditor puts into the
    // field is not sent back as an edit. The handler stores the text and asks for no reload;
    // Return and the two buttons do that.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.journals.update([value = stateText(text)](JournalSubscriptionsState& state) {
            state.journalCatalogSearchText = value;
        });
    });
    connect(m_searchField, &QLineEdit::returnPressed, this,
            [this] { letRun(m_actions.journalCatalog.reloadJournalCatalogBrowser()); });
    search->addWidget(m_searchField, 1);
    auto* searchButton = new WorkspaceButton(QStringLiteral("搜索"));
    searchButton->setObjectName(QStringLiteral("journalCatalogSearchButton"));
    connect(searchButton, &QAbstractButton::clicked, this,
            [this] { letRun(m_actions.journalCatalog.reloadJournalCatalogBrowser()); });
    search->addWidget(searchButton);
    auto* clear = new WorkspaceButton(QStringLiteral("清空"));
    clear->setObjectName(QStringLiteral("journalCatalogClear"));
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // The stored text has to be cleared before the reload is requested, or the reload could
        // still run with the old search. The field itself is refreshed when the new state arrives
        // through apply.
        m_actions.journals.update(
            [](JournalSubscriptionsState& state) { state.journalCatalogSearchText.clear(); });
        letRun(m_actions.journalCatalog.reloadJournalCatalogBrowser());
    });
    search->addWidget(clear);
    m_catalogueCard->content()->addLayout(search);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new WorkspaceLabel(QStringLiteral("索引"), WorkspaceTextStyle::body));
    m_indexPicker = new QComboBox;
    m_indexPicker->setObjectName(QStringLiteral("journalCatalogIndex"));
    m_indexPicker->setMaximumWidth(220);
    for (const auto index : composerFilterIndices) {
        m_indexPicker->addItem(SourcesPresenter::filterTitle(index));
    }
    // activated reports a choice by the user and not a setCurrentIndex call, so applyEditor can
    // move the selection without requesting another reload. The range check guards at(), which
    // throws on a bad position.
    connect(m_indexPicker, &QComboBox::activated, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(composerFilterIndices.size())) {
            letRun(m_actions.journalCatalog.updateJournalCatalogIndex(
                composerFilterIndices.at(static_cast<std::size_t>(row))));
        }
    });
    filters->addWidget(m_indexPicker);
    filters->addSpacing(12);
    filters->addWidget(new WorkspaceLabel(QStringLiteral("学科范畴"), WorkspaceTextStyle::body));
    m_categoryPicker = new QComboBox;
    m_categoryPicker->setObjectName(QStringLiteral("journalCatalogCategory"));
    connect(m_categoryPicker, &QComboBox::activated, this, [this](int row) {
        // The first choice, "全部分类", stands for no category.
        letRun(m_actions.journalCatalog.updateJournalCatalogCategory(
            row <= 0 ? std::string() : stateText(m_categoryPicker->itemText(row))));
    });
    filters->addWidget(m_categoryPicker, 1);
    m_catalogueCard->content()->addLayout(filters);

    m_resultsStack = new QStackedWidget;
    m_resultsEmpty = new WorkspaceEmptyState(QString(), QStringLiteral("magnifyingglass"));
    m_resultsEmpty->setMinimumHeight(200);
    // The page order is fixed: the placeholder is page 0 and the results are page 1, and
    // applyEditor selects them by these numbers.
    m_resultsStack->addWidget(m_resultsEmpty);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("journalCatalogResults"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* resultsHost = new QWidget;
    m_resultRows = new QVBoxLayout(resultsHost);
    m_resultRows->setContentsMargins(0, 0, 0, 0);
    m_resultRows->setSpacing(10);
    m_resultList = std::make_unique<RowList>(m_resultRows, RowList::Options{composerDivider, true, {}});
    scroll->setWidget(resultsHost);
    m_resultsStack->addWidget(scroll);
    m_catalogueCard->content()->addWidget(m_resultsStack);
    return m_catalogueCard;
}

// The typed text goes to journalDraftISSN on each edit, and the button calls addJournal without an
// argument, so the draft in the state is what gets added. The card does no checking of its own; a
// message comes back as journalEntryError and shows under the field.
QWidget* SubscriptionComposerCard::buildManualCard() {
    m_manualCard = new JournalSubscriptionCard(QStringLiteral("手动添加 ISSN"),
                                               QStringLiteral("rectangle.and.pencil.and.ellipsis"));
    m_manualCard->setObjectName(QStringLiteral("manualISSNCard"));
    auto* row = new QHBoxLayout;
    m_issnField = new QLineEdit;
    m_issnField->setObjectName(QStringLiteral("journalDraftISSN"));
    m_issnField->setPlaceholderText(QStringLiteral("输入 ISSN，例如 0950-0170"));
    m_issnField->setFont(
        WorkspaceTheme::font(WorkspaceTextStyle::body, QFont::Normal, WorkspaceFontDesign::monospaced));
    connect(m_issnField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_actions.journals.update(
            [value = stateText(text)](JournalSubscriptionsState& state) { state.journalDraftISSN = value; });
    });
    row->addWidget(m_issnField, 1);
    auto* add = new WorkspaceButton(QStringLiteral("添加"), WorkspaceButtonKind::prominent);
    add->setObjectName(QStringLiteral("addISSN"));
    connect(add, &QAbstractButton::clicked, this, [this] { letRun(m_actions.journalEditing.addJournal()); });
    row->addWidget(add);
    m_manualCard->content()->addLayout(row);
    m_entryError = new WorkspaceLabel(QString(), WorkspaceTextStyle::caption);
    m_entryError->setObjectName(QStringLiteral("journalEntryError"));
    m_entryError->setInk(WorkspaceTheme::red());
    m_entryError->setWordWrap(true);
    m_manualCard->content()->addWidget(m_entryError);
    return m_manualCard;
}

// Closing hides the sheet without destroying it, so the next opening shows the same widgets and
// route. Closing before the sheet was ever built just clears the flag. open() returns at once
// instead of waiting for the dialog to end.
void SubscriptionComposerCard::setEditorPresented(bool presented) {
    m_editorPresented = presented;
    if (presented) {
        buildEditor();
        m_editor->open();
    } else if (m_editor) {
        m_editor->hide();
    }
}

// A fixed route wins. Without one the answer is journal or theme, never tracking, since the picker
// offers those two.
SubscriptionRouteKind SubscriptionComposerCard::editedRoute() const {
    if (m_route) {
        return *m_route;
    }
    return m_subscriptionRoute == 0 ? SubscriptionRouteKind::journal : SubscriptionRouteKind::theme;
}

// The one place that changes the edited route after construction, used by the picker, the edit
// buttons, buildEditor and the first apply. It also works before the sheet exists: it then records
// the number, the null checks skip the widgets, and buildEditor applies it later.
void SubscriptionComposerCard::setSubscriptionRoute(int route) {
    const bool changed = m_subscriptionRoute != route;
    m_subscriptionRoute = route;
    if (m_journalCards) {
        m_journalCards->setVisible(route == 0);
    }
    // Comes before the visibility step, so that a card created here is covered by it as well.
    if (route != 0) {
        buildThemeCard();
    }
    if (m_themeCard) {
        m_themeCard->setVisible(route != 0);
    }
    if (m_routePicker) {
        m_routePicker->setSelection(QString::number(route == 0 ? 0 : 1));
    }
    // Before the first apply m_view says nothing about locks, so the button is left alone; apply
    // refreshes it at its end.
    if (changed && m_applied) {
        refreshAddButton();
    }
}

void SubscriptionComposerCard::refreshAddButton() {
    // addEnabled was computed for the route the presenter was given. Without a fixed route the
    // user can flip the picker with no new state arriving, so the locks are read per route. With a
    // single theme route the button is disabled on the journal side and becomes enabled as soon as
    // the picker moves to theme.
    if (m_route) {
        m_addButton->setEnabled(m_view.addEnabled);
        return;
    }
    // Without a fixed route, "添加订阅" follows the route the sheet edits.
    m_addButton->setEnabled(editedRoute() == SubscriptionRouteKind::journal ? !m_view.journalRouteLocked
                                                                            : !m_view.themeRouteLocked);
}

void SubscriptionComposerCard::apply(const SourcesPageView& view) {
    // Runs on the first apply alone, so later state changes do not move the picker away from the
    // user's choice.
    if (!m_applied && !m_route) {
        // As the composer first shows: the sheet opens on the theme card
        // when the workflow already holds a theme subscription.
        const bool hasTheme = std::any_of(view.rows.begin(), view.rows.end(),
                                          [](const SourceRowView& row) { return row.themeSource; });
        setSubscriptionRoute(hasTheme ? 1 : 0);
    }
    const auto statusInk = view.composerStatusAlarming ? WorkspaceTheme::red() : WorkspaceTheme::secondary();
    m_statusBox->setVisible(view.statusText.has_value());
    m_statusLabel->setText(view.statusText.value_or(QString()));
    m_statusLabel->setInk(statusInk);
    m_statusBox->setFill(statusInk.withOpacity(0.08));
    m_summary->setText(view.enabledSummary);

    // Unchanged rows are left as they are, so an apply that touches something else does not
    // disturb the list.
    if (!m_applied || view.rows != m_view.rows) {
        rebuildRows(view.rows);
    }
    if (m_editor) {
        applyEditor(view, !m_applied);
    }
    // Stored after the comparisons, since rebuildRows and applyEditor are decided by the
    // difference between the new view and the old one. refreshAddButton reads m_view and so has to
    // come after this.
    m_view = view;
    m_applied = true;
    refreshAddButton();
}

// Brings the sheet's widgets up to the given view. The two costly parts, the categories and the
// result rows, are refilled when they differ from m_view or when fresh says the widgets have not
// been filled yet; the remaining ones are set each time.
void SubscriptionComposerCard::applyEditor(const SourcesPageView& view, bool fresh) {
    if (m_routePicker) {
        const QList<WorkspaceChoice> routes{
            {QStringLiteral("0"), QStringLiteral("按期刊订阅"), !view.journalRouteLocked},
            {QStringLiteral("1"), QStringLiteral("按主题订阅"), !view.themeRouteLocked}};
        // Options are replaced when a lock changed, and the selection is then set again so the
        // picker keeps showing the current route.
        if (m_routePicker->options() != routes) {
            m_routePicker->setOptions(routes);
            m_routePicker->setSelection(QString::number(m_subscriptionRoute == 0 ? 0 : 1));
        }
    }
    m_editorStatus->setVisible(view.statusText.has_value());
    m_editorStatus->setText(view.statusText.value_or(QString()));

    // Null on the fixed theme route. The manual card and the fields used below are built together
    // with the catalogue card, so this one check covers them all.
    if (m_catalogueCard) {
        m_catalogueCard->setDimmed(view.journalRouteLocked);
        m_catalogueCard->setEnabled(!view.journalRouteLocked);
        m_manualCard->setDimmed(view.journalRouteLocked);
        m_manualCard->setEnabled(!view.journalRouteLocked);
        showFieldText(m_searchField, view.journalCatalogSearchText);
        showFieldText(m_issnField, view.journalDraftISSN);
        m_entryError->setVisible(view.journalEntryError.has_value());
        m_entryError->setText(view.journalEntryError.value_or(QString()));
        {
            // Showing the state's index must not look like a change to anything listening to the
            // picker. For ahci the position found is 2, which is also its row.
            const QSignalBlocker blocker(m_indexPicker);
            const auto found =
                std::find(composerFilterIndices.begin(), composerFilterIndices.end(), view.filterIndex);
            m_indexPicker->setCurrentIndex(static_cast<int>(found - composerFilterIndices.begin()));
        }
        if (fresh || view.categories != m_view.categories ||
            view.selectedCategory != m_view.selectedCategory) {
            const QSignalBlocker blocker(m_categoryPicker);
            m_categoryPicker->clear();
            m_categoryPicker->addItem(QStringLiteral("全部分类"));
            m_categoryPicker->addItems(view.categories);
            const auto row = view.categories.indexOf(view.selectedCategory);
            // Row 0 is the choice for no category, so list positions move down by one: the second
            // category has index 1 and gets row 2. A selected category missing from the list falls
            // back to row 0.
            m_categoryPicker->setCurrentIndex(view.selectedCategory.isEmpty() || row < 0 ? 0 : row + 1);
        }
        m_categoryPicker->setEnabled(view.categoryPickerEnabled);
        m_resultsEmpty->setTitle(view.catalogEmptyMessage);
        if (fresh || view.catalogRows != m_view.catalogRows) {
            rebuildCatalogueRows(view.catalogRows);
        }
        m_resultsStack->setCurrentIndex(view.catalogRows.empty() ? 0 : 1);
    }
    // Null until the theme side is first shown; buildThemeCard fills the card from m_view when it
    // is created.
    if (m_themeCard) {
        m_themeCard->apply(view.theme);
    }
}

// Destroying the RowList objects needs their complete type, which RowList.h provides to this
// source.
SubscriptionComposerCard::~SubscriptionComposerCard() = default;

// Shows either the placeholder or the rows and hands the rows to m_rowList, with the source id as
// key and a function that builds a row's widget. The button handlers copy the id, because the row
// passed to the builder does not outlive the view it came from.
void SubscriptionComposerCard::rebuildRows(const std::vector<SourceRowView>& rows) {
    m_listEmpty->setVisible(rows.empty());
    m_rowsHost->setVisible(!rows.empty());
    m_rowList->update(
        rows, [](const SourceRowView& row) { return row.id; },
        [this](const SourceRowView& row, std::size_t) {
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("sourceRow:") + row.id);
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 4, 0, 4);
            layout->setSpacing(12);
            auto* toggle = new QCheckBox;
            toggle->setObjectName(QStringLiteral("sourceSwitch"));
            toggle->setChecked(row.enabled);
            toggle->setEnabled(row.switchEnabled);
            const auto id = stateText(row.id);
            // clicked comes from the user and not from setChecked, so restoring the box below does
            // not send a second toggle. A refused change leaves the view equal to the old one,
            // apply then skips rebuildRows, and nothing else would put the box back.
            connect(toggle, &QAbstractButton::clicked, this, [this, toggle, id](bool checked) {
                letRun(m_actions.journalEditing.toggleJournalEnabled(id, checked));
                // The state may refuse: the switch shows what the state holds
                // until its change comes back.
                const auto shown =
                    std::find_if(m_view.rows.begin(), m_view.rows.end(),
                                 [&id](const SourceRowView& row) { return stateText(row.id) == id; });
                if (shown != m_view.rows.end()) {
                    const QSignalBlocker blocker(toggle);
                    toggle->setChecked(shown->enabled);
                }
            });
            layout->addWidget(toggle, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto* title = new WorkspaceLabel(row.title, WorkspaceTextStyle::headline);
            title->setObjectName(QStringLiteral("sourceTitle"));
            texts->addWidget(title);
            auto* subtitle = makeCaption(row.subtitle);
            subtitle->setObjectName(QStringLiteral("sourceSubtitle"));
            texts->addWidget(subtitle);
            texts->addStretch(1);
            layout->addLayout(texts, 1);
            if (row.themeSource) {
                auto* edit = new WorkspaceButton(QStringLiteral("再次编辑"));
                edit->setObjectName(QStringLiteral("editSource"));
                edit->setEnabled(row.editEnabled);
                connect(edit, &QAbstractButton::clicked, this, [this, id] {
                    // The drafts are loaded first, then the theme side is selected, then the sheet
                    // opens, so the user sees the card for the chosen subscription. Without the
                    // route step a sheet last used for journals would open on the journal cards.
                    m_actions.theme.themeEditing.startEditingTopicSubscription(id);
                    setSubscriptionRoute(1);
                    setEditorPresented(true);
                });
                layout->addWidget(edit, 0, Qt::AlignTop);
            }
            auto* remove = new WorkspaceButton(QStringLiteral("删除"));
            remove->setObjectName(QStringLiteral("removeSource"));
            // Unlike the switch and the edit button, removal takes no lock from the row, so
            // subscriptions can be deleted in a mixed state too.
            connect(remove, &QAbstractButton::clicked, this,
                    [this, id] { letRun(m_actions.journalEditing.removeJournalSource(id)); });
            layout->addWidget(remove, 0, Qt::AlignTop);
            return line;
        });
    // Collected again from the widgets the list now holds, in its order, so that no pointer to a
    // replaced row stays behind.
    m_rowSwitches.clear();
    for (int index = 0; index < m_rowList->count(); ++index) {
        m_rowSwitches.push_back(
            m_rowList->widget(index)->findChild<QCheckBox*>(QStringLiteral("sourceSwitch")));
    }
}

void SubscriptionComposerCard::rebuildCatalogueRows(const std::vector<CatalogRowView>& rows) {
    m_resultList->update(
        rows, [](const CatalogRowView& row) { return row.title; },
        [this](const CatalogRowView& row, std::size_t) {
            auto* add = new WorkspaceButton(row.buttonTitle, WorkspaceButtonKind::prominent);
            add->setObjectName(QStringLiteral("addCatalogJournal"));
            add->setEnabled(row.buttonEnabled);
            // The whole catalogue entry is copied into the handler, because m_view and its rows
            // are replaced by the next apply. Once the journal is subscribed, the new view has
            // another button title and a disabled button, so the rows differ and this list is
            // updated.
            connect(add, &QAbstractButton::clicked, this, [this, entry = row.entry] {
                letRun(m_actions.journalEditing.addJournalFromCatalog(entry));
            });
            return makeCatalogRow(QStringLiteral("catalogRow"), row.title, row.subtitle, nullptr, add);
        });
}

} // namespace vellicor
