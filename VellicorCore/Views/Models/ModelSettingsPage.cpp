/*
 * Draws the last view handed to `apply` and turns presses into calls on the state or signals to
 * the owner. Tab switches, saves and finished moves or removals change `m_values` and emit
 * `valuesChanged`; the widgets follow once the owner presents a new view over those values and
 * applies it. Presses look their profile up by id in the applied view, so they act on what is
 * drawn. Moves and removals finish asynchronously and guard the page with a QPointer, as it may be
 * gone by then.
 */
#include "Views/Models/ModelSettingsPage.h"

#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChoice.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "State/Attempt.h"
#include "State/CloudModelPool.h"
#include "State/ModelEditorConcern.h"
#include "State/ModelProfileDrafts.h"
#include "Views/Models/CloudModelQuotaCard.h"
#include "Views/Models/ModelInlineNotice.h"
#include "Views/Models/ModelLibraryCard.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace vellicor {

namespace {

// A hairline that reads in both appearances.
QWidget* modelPageDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is painted in the foreground colour, so `color` is what tints it. Alpha
    // 70 of 255 is about 27 percent, which lets a light or a dark background show through the
    // grey.
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 70);"));
    return line;
}

// Serves as the tab's option value and as the selection set in `redraw`. The constructor maps
// "quota" back to the quota tab and every other value to the configuration, so both directions
// must use the same words.
QString modelPageTabValue(ModelPageTab tab) {
    return tab == ModelPageTab::configuration ? QStringLiteral("configuration") : QStringLiteral("quota");
}

// Identifies a card to `m_cardList` and ends its object names, as in `chain:abstract` and
// `add:fullText`. The two cards need different keys for the list to tell them apart.
QString modelPagePurposeKey(LLMProfilePurpose purpose) {
    return purpose == LLMProfilePurpose::abstractAnalysis ? QStringLiteral("abstract")
                                                          : QStringLiteral("fullText");
}

// One chain card as drawn: its view and whether the chains take presses.
struct ModelChainCardRow {
    ModelChainCardView card;
    bool enabled = true;

    // Compares memberwise, so one changed row, count or `enabled` makes two cards differ. It
    // relies on the card view having an equality of its own; without one this operator would be
    // deleted.
    bool operator==(const ModelChainCardRow&) const = default;
};

// A row button whose whole rectangle opens the profile.
class ModelChainRowButton final : public QPushButton {
public:
    // The button carries no text of its own: `makeRow` sets a layout with labels on it, and the
    // style strips border and background so that the row's tint shows through.
    explicit ModelChainRowButton(QWidget* parent)
        : QPushButton(parent) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    }
};

} // namespace

// Builds the fixed frame of the page; subtitle, selected tab, notices and cards wait for the first
// `apply`. `m_cards` begins as a layout without a parent and gets one when `buildConfiguration`
// adds it to a column.
ModelSettingsPage::ModelSettingsPage(Actions actions, IdFunction newID, NowFunction now, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_newID(std::move(newID))
    , m_now(std::move(now))
    , m_header(new WorkspacePageHeader(QStringLiteral("分析模型"), QString(), std::nullopt, this))
    , m_tabs(new WorkspaceTabs(this))
    , m_errorNotice(new ModelInlineNotice(this))
    , m_successNotice(new ModelInlineNotice(this))
    , m_configuration(new QWidget(this))
    , m_cards(new QHBoxLayout)
    , m_workflowName(new WorkspaceLabel(QString(), WorkspaceTextStyle::caption, this))
    , m_quota(new CloudModelQuotaCard(this))
    , m_libraryButton(new WorkspaceButton(QStringLiteral("模型库"), WorkspaceButtonKind::plain, this)) {
    setObjectName(QStringLiteral("modelSettingsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    m_libraryButton->setObjectName(QStringLiteral("modelLibraryButton"));
    m_libraryButton->setSymbol(QStringLiteral("square.stack.3d.up"));
    headerRow->addWidget(m_libraryButton, 0, Qt::AlignTop);
    connect(m_libraryButton, &QPushButton::clicked, this, &ModelSettingsPage::showLibrary);
    column->addLayout(headerRow);

    QList<WorkspaceChoice> tabs;
    for (const auto tab : {ModelPageTab::configuration, ModelPageTab::quota}) {
        tabs.append({modelPageTabValue(tab), ModelSettingsPresenter::tabTitle(tab), true});
    }
    m_tabs->setOptions(tabs);
    m_tabs->setObjectName(QStringLiteral("modelPageTabs"));
    connect(m_tabs, &WorkspaceChoiceRow::activated, this, [this](const QString& value) {
        switchTab(value == modelPageTabValue(ModelPageTab::quota) ? ModelPageTab::quota
                                                                  : ModelPageTab::configuration);
    });
    column->addWidget(m_tabs);

    m_errorNotice->setObjectName(QStringLiteral("modelErrorNotice"));
    m_successNotice->setObjectName(QStringLiteral("modelSuccessNotice"));
    column->addWidget(m_errorNotice);
    column->addWidget(m_successNotice);

    auto* scroll = new WorkspaceScrollArea(Qt::ScrollBarAlwaysOn, this);
    scroll->setObjectName(QStringLiteral("modelPageScroll"));
    auto* content = new QWidget(scroll);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 16);
    contentColumn->setSpacing(20);

    // Has to run before the first `apply`: it creates `m_cardList`, which `redraw` uses without a
    // null check.
    buildConfiguration();

    // The contents of both tabs sit in this one scrolled column, and `redraw` hides the one that
    // is not selected.
    contentColumn->addWidget(m_configuration);
    m_quota->setObjectName(QStringLiteral("modelQuotaCard"));
    // Starts the read and handles no outcome here. Whatever it changes in the state reaches the
    // card with a later `apply`.
    connect(m_quota, &CloudModelQuotaCard::refreshRequested, this,
            [this] { letRun(m_actions.cloud.refreshCloudPool()); });
    contentColumn->addWidget(m_quota);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
}

// Defined here because the header merely declares RowList, and the `unique_ptr` member needs the
// complete type to destroy it.
ModelSettingsPage::~ModelSettingsPage() = default;

void ModelSettingsPage::buildConfiguration() {
    auto* configurationColumn = new QVBoxLayout(m_configuration);
    configurationColumn->setContentsMargins(0, 0, 0, 0);
    configurationColumn->setSpacing(22);
    m_cards->setSpacing(22);
    configurationColumn->addLayout(m_cards);
    // From here on the list fills `m_cards`. `makeCard` just returns a finished card and does not
    // add it to the layout itself.
    m_cardList = std::make_unique<RowList>(m_cards);
    auto* divider = modelPageDivider(m_configuration);
    configurationColumn->addWidget(divider);
    auto* footer = new QHBoxLayout;
    footer->addWidget(new WorkspaceLabel(QStringLiteral("模型顺序用于当前工作流；账户与密钥在工作流间共用。"),
                                         WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                         WorkspaceTheme::secondary(), m_configuration));
    footer->addStretch(1);
    m_workflowName->setInk(WorkspaceTheme::secondary());
    m_workflowName->setObjectName(QStringLiteral("modelWorkflowName"));
    footer->addWidget(m_workflowName);
    configurationColumn->addLayout(footer);
}

// Keeps a copy, since presses read it later: `add`, `edit`, `move` and `askRemoval` take the
// workflow and the profiles from `m_view`, and `showLibrary` fills a new popover from it.
void ModelSettingsPage::apply(const ModelSettingsView& view) {
    m_view = view;
    redraw();
}

// Puts the tint on the saved profile and replaces an older failure with the success text. The tint
// outlasts tab switches, moves and removals, which leave `highlightedID` alone; the next save
// moves it.
void ModelSettingsPage::editorSaved(const LLMProfile& saved, bool isNew) {
    m_values.highlightedID = saved.id;
    m_values.message = ModelSettingsPresenter::savedMessage(saved, isNew);
    m_values.error.reset();
    emit valuesChanged();
}

// Brings every widget in line with `m_view`. Both cards go to the list in a fixed order, abstract
// before full text, and share one `chainsEnabled`, so a change of that flag alters both.
void ModelSettingsPage::redraw() {
    m_header->setSubtitle(m_view.subtitle);
    m_tabs->setSelection(modelPageTabValue(m_view.tab));
    // An absent notice is hidden and not cleared; its old text stays in the widget until the next
    // one is applied.
    m_errorNotice->setVisible(m_view.errorNotice.has_value());
    if (m_view.errorNotice) {
        m_errorNotice->apply(*m_view.errorNotice);
    }
    m_successNotice->setVisible(m_view.successNotice.has_value());
    if (m_view.successNotice) {
        m_successNotice->apply(*m_view.successNotice);
    }
    m_configuration->setVisible(m_view.tab == ModelPageTab::configuration);
    m_quota->setVisible(m_view.tab == ModelPageTab::quota);
    m_quota->apply(m_view.cloudPool);
    // Set while the library popover is open, so a refresh that ends meanwhile also updates the
    // open card.
    if (m_libraryControls) {
        m_libraryControls->apply(m_view.library);
    }

    // A card may be redrawn from inside one of its own menus; the list takes
    // a replaced card off the page now and deletes it once that has returned.
    m_cardList->update(
        std::vector<ModelChainCardRow>{{m_view.abstractChain, m_view.chainsEnabled},
                                       {m_view.fullTextChain, m_view.chainsEnabled}},
        [](const ModelChainCardRow& row) { return modelPagePurposeKey(row.card.purpose); },
        [this](const ModelChainCardRow& row, std::size_t) { return makeCard(row.card, row.enabled); });
    m_workflowName->setText(m_view.workflowName);
}

void ModelSettingsPage::showLibrary() {
    // One popover at a time: a further press while it is open changes nothing.
    if (m_libraryPopover) {
        return;
    }
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("modelLibraryPopover"));
    // Closing destroys the popover, and the `destroyed` handler below then clears both pointers.
    // Without that, `redraw` would reach into a deleted card and the button could not open a new
    // popover.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(420);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(16, 16, 16, 16);
    m_libraryControls = new ModelLibraryCard(popover);
    m_libraryControls->apply(m_view.library);
    connect(m_libraryControls, &ModelLibraryCard::refreshRequested, this,
            [this] { letRun(m_actions.cloud.refreshModelLibrary()); });
    layout->addWidget(m_libraryControls);
    m_libraryPopover = popover;
    connect(popover, &QObject::destroyed, this, [this] {
        m_libraryPopover = nullptr;
        m_libraryControls = nullptr;
    });
    // The size must be settled before the move, because the position is computed from the
    // popover's width.
    popover->adjustSize();
    const auto anchor =
        m_libraryButton->mapToGlobal(QPoint(m_libraryButton->width(), m_libraryButton->height()));
    // Lines up the right edges of popover and button, four pixels below the button. With the
    // button's lower right corner at (900, 100) and a width of 420, the popover starts at (480,
    // 104).
    popover->move(anchor.x() - popover->width(), anchor.y() + 4);
    popover->show();
}

// Builds a complete card for one state of the chain. Nothing updates a card in place later; when
// its view changes, the list asks for a new one through the callback in `redraw`.
QWidget* ModelSettingsPage::makeCard(const ModelChainCardView& card, bool enabled) {
    const QString key = modelPagePurposeKey(card.purpose);
    auto* box = new WorkspaceRoundedBox(m_configuration);
    box->setObjectName(QStringLiteral("chain:") + key);
    box->setCornerRadius(12);
    box->setFill(WorkspaceTheme::controlBackground());
    box->setStroke(WorkspaceTheme::primary().withOpacity(0.08));
    box->setMinimumHeight(250);
    // Qt disables the children along with the box, so adding, opening and the row menus are all
    // blocked, whatever their own enabled flags say.
    box->setEnabled(enabled);
    // The two cards share the row's width equally.
    auto policy = box->sizePolicy();
    policy.setHorizontalStretch(1);
    box->setSizePolicy(policy);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new WorkspaceLabel(card.title, WorkspaceTextStyle::headline, box));
    auto* count = new WorkspaceLabel(card.count, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                     WorkspaceTheme::secondary(), box);
    count->setObjectName(QStringLiteral("count"));
    header->addWidget(count);
    header->addStretch(1);
    auto* add = new WorkspaceButton(QStringLiteral("添加"), WorkspaceButtonKind::plain, box);
    add->setSymbol(QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("add:") + key);
    add->setEnabled(card.canAdd);
    // `this->` is needed because the local button `add` hides the method of the same name. The
    // purpose is captured by value, as `card` is a reference that need not outlive this call.
    connect(add, &QPushButton::clicked, this, [this, purpose = card.purpose] { this->add(purpose); });
    header->addWidget(add);
    column->addLayout(header);

    if (card.isEmpty) {
        auto* empty = new QVBoxLayout;
        empty->setSpacing(6);
        empty->setContentsMargins(0, 22, 0, 22);
        empty->addWidget(
            new WorkspaceLabel(QStringLiteral("尚未添加模型"), WorkspaceTextStyle::subheadline, box));
        empty->addWidget(new WorkspaceLabel(QStringLiteral("点击“添加”选择模型来源并完成配置。"),
                                            WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                            WorkspaceTheme::secondary(), box));
        column->addLayout(empty);
    }
    auto* rows = new QVBoxLayout;
    rows->setSpacing(6);
    // Rows are laid out in the order they come in; the presenter has already sorted them by
    // priority.
    for (const auto& row : card.rows) {
        rows->addWidget(makeRow(row));
    }
    column->addLayout(rows);
    auto* footnote = new WorkspaceLabel(card.footnote, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                        WorkspaceTheme::secondary(), box);
    footnote->setWordWrap(true);
    footnote->setObjectName(QStringLiteral("footnote"));
    column->addWidget(footnote);
    // Takes up the spare height, so a short chain keeps its content at the top when the card is
    // taller, be it from the minimum height or from its neighbour.
    column->addStretch(1);
    return box;
}

// Builds one row: a wide button that opens the profile, and a small menu beside it. Each handler
// captures its own copy of the profile id, since `row` belongs to a view that may be replaced
// before the press.
QWidget* ModelSettingsPage::makeRow(const ModelChainRowView& row) {
    const QString id = viewText(row.profileID);
    auto* box = new WorkspaceRoundedBox(m_configuration);
    box->setObjectName(QStringLiteral("row:") + id);
    box->setCornerRadius(8);
    box->setFill(row.highlighted ? WorkspaceTheme::accent().withOpacity(0.07) : WorkspaceColor::clear());
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 6, 0);
    line->setSpacing(4);

    auto* open = new ModelChainRowButton(box);
    open->setObjectName(QStringLiteral("open"));
    auto* label = new QHBoxLayout(open);
    label->setContentsMargins(10, 14, 10, 14);
    label->setSpacing(12);
    label->addWidget(new WorkspaceLabel(row.number, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                        WorkspaceTheme::secondary(), open));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(new WorkspaceLabel(row.title,
                                        WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::Medium),
                                        WorkspaceTheme::primary(), open));
    auto* settings = new WorkspaceLabel(row.settingsLine, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                        WorkspaceTheme::secondary(), open);
    settings->setWordWrap(true);
    texts->addWidget(settings);
    label->addLayout(texts);
    label->addStretch(1);
    auto* badge = new WorkspaceBadge(row.badge.text, modelToneColor(row.badge.tone), open);
    badge->setObjectName(QStringLiteral("readiness"));
    label->addWidget(badge);
    label->addWidget(
        new WorkspaceSymbol(QStringLiteral("chevron.right"), 10, WorkspaceTheme::secondary(), open));
    // A push button sizes itself from its text and icon and ignores a layout set on it. Without
    // this minimum the row would be as low as an empty button and cut its labels off.
    open->setMinimumHeight(label->sizeHint().height());
    connect(open, &QPushButton::clicked, this, [this, profileID = row.profileID] { edit(profileID); });
    line->addWidget(open, 1);

    auto* menuButton = new QToolButton(box);
    menuButton->setObjectName(QStringLiteral("menu"));
    menuButton->setAutoRaise(true);
    // The button has no action of its own, so a press opens the menu at once.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setText(QStringLiteral("…"));
    menuButton->setFixedWidth(20);
    // Hides the small arrow that Qt draws on a tool button with a menu; the ellipsis already fills
    // the narrow width.
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The visible text is a bare ellipsis, so assistive tools get a name that tells which row the
    // menu belongs to.
    menuButton->setAccessibleName(row.menuAccessibleName);
    auto* menu = new QMenu(menuButton);
    auto* up = menu->addAction(QStringLiteral("上移"));
    up->setObjectName(QStringLiteral("moveUp"));
    up->setEnabled(row.canMoveUp);
    connect(up, &QAction::triggered, this, [this, profileID = row.profileID] { move(profileID, -1); });
    auto* down = menu->addAction(QStringLiteral("下移"));
    down->setObjectName(QStringLiteral("moveDown"));
    down->setEnabled(row.canMoveDown);
    connect(down, &QAction::triggered, this, [this, profileID = row.profileID] { move(profileID, 1); });
    menu->addSeparator();
    auto* removal = menu->addAction(QStringLiteral("移除模型"));
    removal->setObjectName(QStringLiteral("remove"));
    removal->setEnabled(row.canRemove);
    connect(removal, &QAction::triggered, this, [this, profileID = row.profileID] { askRemoval(profileID); });
    // `setMenu` does not take ownership. The menu goes away with the row because it was created as
    // a child of the button.
    menuButton->setMenu(menu);
    line->addWidget(menuButton);
    return box;
}

// Records the choice and drops outcome texts that belong to the tab being left. The shown content
// changes when the resulting view is applied.
void ModelSettingsPage::switchTab(ModelPageTab tab) {
    m_values.tab = tab;
    m_values.message.reset();
    m_values.error.reset();
    emit valuesChanged();
}

// Proposes a new profile at the end of the purpose's chain and asks for the editor. Nothing is
// stored here, so a cancelled sheet leaves the chain as it was. Without a selected workflow there
// is nothing to attach the profile to, and the press is ignored.
void ModelSettingsPage::add(LLMProfilePurpose purpose) {
    if (!m_view.workflowID) {
        return;
    }
    const auto chain = ModelSettingsPresenter::chain(m_view.profiles, purpose);
    const auto cloud = LLMProvider::mosswickCloud();
    // The chain's length is the new zero-based priority: with two profiles at 0 and 1, the new one
    // gets 2 and appears as number 3.
    emit editorRequested(ModelSettingsPresenter::newProfile(
                             purpose, static_cast<std::int64_t>(chain.size()), *m_view.workflowID,
                             m_actions.editor.defaultBaseURL(cloud), m_newID(), m_now()),
                         true);
}

void ModelSettingsPage::edit(const std::string& profileID) {
    // `found` holds a copy, so the profile passed to the signal stays valid even if a receiver
    // applies a new view meanwhile.
    if (const auto found = profile(profileID)) {
        emit editorRequested(*found, false);
    }
}

void ModelSettingsPage::move(const std::string& profileID, int offset) {
    const auto found = profile(profileID);
    if (!found) {
        return;
    }
    // The reorder may end after the page is destroyed; the continuation then finds a null pointer
    // and reports nothing.
    QPointer<ModelSettingsPage> page(this);
    letRun(
        attempted(m_actions.drafts.reorderModelProfile(*found, offset)).then([page](Attempt<void> outcome) {
            if (page) {
                page->finish(outcome.failureText(), QStringLiteral("模型顺序已保存。"));
            }
        }));
}

// Asks before removing. The profile is copied into `m_pendingRemoval` now, so a view applied while
// the alert is open does not change which profile a confirmation removes. An id that is no longer
// in the view ends here without an alert.
void ModelSettingsPage::askRemoval(const std::string& profileID) {
    m_pendingRemoval = profile(profileID);
    if (!m_pendingRemoval) {
        return;
    }
    // Keeps at most one alert alive; deleting null is harmless when none is open.
    delete m_removalAlert;
    m_removalAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("从当前工作流移除模型？"),
                                     QStringLiteral("仅移除这项模型配置，已保存的账户和密钥会保留。"),
                                     QMessageBox::NoButton, this);
    m_removalAlert->setObjectName(QStringLiteral("modelRemovalAlert"));
    // The reject role makes this the button that Escape stands for, so leaving by keyboard counts
    // as cancelling.
    m_removalAlert->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    auto* confirm = m_removalAlert->addButton(QStringLiteral("移除"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmRemoval"));
    // The alert closes before its buttons' own signals reach the page, so
    // the outcome is read from the button that closed it.
    connect(m_removalAlert, &QDialog::finished, this, [this, confirm] {
        if (m_removalAlert && m_removalAlert->clickedButton() == confirm) {
            // Must come before the reset below, since `remove` takes its profile from
            // `m_pendingRemoval`. The reset then matters for the cancelled case.
            remove();
        }
        m_pendingRemoval.reset();
        if (m_removalAlert) {
            // The alert is still emitting `finished` at this point, so it is deleted once control
            // is back in the event loop, while the pointer is cleared right away.
            m_removalAlert->deleteLater();
            m_removalAlert = nullptr;
        }
    });
    // Shows the alert modally without waiting for it; the answer arrives through the handler
    // above.
    m_removalAlert->open();
}

void ModelSettingsPage::remove() {
    if (!m_pendingRemoval) {
        return;
    }
    // Takes the profile and empties the member in one step, so a second call finds nothing pending
    // and returns.
    const auto removed = std::exchange(m_pendingRemoval, std::nullopt);
    QPointer<ModelSettingsPage> page(this);
    letRun(attempted(m_actions.drafts.deleteModelProfile(*removed)).then([page](Attempt<void> outcome) {
        if (page) {
            page->finish(outcome.failureText(), QStringLiteral("模型已移除，账户和密钥已保留。"));
        }
    }));
}

// Common end of a move and a removal. It sets one text and clears the other, so an old success
// never stands beside a new failure. The failure is kept as plain text here; the presenter words
// it for the user.
void ModelSettingsPage::finish(const std::optional<std::string>& failure, const QString& success) {
    if (failure) {
        m_values.error = viewText(*failure);
        m_values.message.reset();
    } else {
        m_values.message = success;
        m_values.error.reset();
    }
    emit valuesChanged();
}

// Searches the profiles of both purposes in the applied view and returns a copy of the first
// match. An unknown id gives nothing, and the callers then do nothing.
std::optional<LLMProfile> ModelSettingsPage::profile(const std::string& profileID) const {
    for (const auto& candidate : m_view.profiles) {
        if (candidate.id == profileID) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vellicor
