/*
 * Lays the question tracking tab out once and afterwards redraws it from view values. The
 * constructor creates the widgets that last as long as the page, and the build functions stack
 * them in one column. From then on `apply` switches visibility, enabled flags and texts, and has
 * the cards rebuilt when their values differ. Clicks leave the shown state alone: they start a
 * call on the sync or topic actions, change the navigation state, or open the editor sheet.
 * Tracking results come back to the page as a new view passed to `apply`.
 */
#include "Views/Sources/TopicTrackingPage.h"

#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"
#include "State/NavigationConcern.h"
#include "State/TopicTrackingActions.h"
#include "State/TopicTrackingSync.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Word wrap is for texts of open length, such as a question or a hint: they break over several
// lines instead of asking for their full width on one.
WorkspaceLabel* wrappingLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                              QWidget* parent) {
    auto* label = new WorkspaceLabel(text, font, ink, parent);
    label->setWordWrap(true);
    return label;
}

// The object name goes on the number, not on the surrounding box. Both names passed in by
// `makeCard` repeat on each card, so a lookup by name has to start from one card's panel to be
// unambiguous.
QWidget* metricColumn(const QString& title, const QString& value, const QString& name, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(new WorkspaceLabel(title, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                         WorkspaceTheme::secondary(), box));
    QFont font = WorkspaceTheme::font(WorkspaceTextStyle::body, QFont::Medium);
    // Replaces the size that came with the body style; the medium weight set above stays.
    font.setPixelSize(18);
    auto* number = new WorkspaceLabel(value, font, WorkspaceTheme::primary(), box);
    number->setObjectName(name);
    column->addWidget(number);
    return box;
}

} // namespace

// The initialisers rely on the declaration order in the header: `m_errorRow` exists before
// `m_error` is made its child, `m_setUpPanel` before `m_setUp`, and `m_cards` before `m_cardList`
// receives it. Reordering those fields would hand out uninitialised pointers. `Actions` holds
// references, so the three objects behind it must outlive the page.
TopicTrackingPage::TopicTrackingPage(Actions actions, EditorFactory editorFactory, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_editorFactory(std::move(editorFactory))
    , m_refresh(new WorkspaceButton(QString(), WorkspaceButtonKind::plain, this))
    , m_errorRow(new QWidget(this))
    , m_error(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                 WorkspaceTheme::orange(), m_errorRow))
    , m_loadingPanel(new WorkspacePanel(std::nullopt, this))
    , m_signedOutPanel(new WorkspacePanel(std::nullopt, this))
    , m_setUpPanel(new WorkspacePanel(std::nullopt, this))
    , m_setUp(
          new WorkspaceButton(QStringLiteral("设置研究问题"), WorkspaceButtonKind::prominent, m_setUpPanel))
    , m_cards(new QVBoxLayout)
    , m_cardList(m_cards)
    , m_footer(new QWidget(this)) {
    setObjectName(QStringLiteral("topicTrackingPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    // Each build function appends to the end of `column`, so the order of these calls is the order
    // on screen from top to bottom.
    buildHeader(column);
    buildErrorLine(column);
    buildLoadingPanel(column);
    buildSignedOutPanel(column);
    buildSetUpPanel(column);
    buildCards(column);
    buildFooter(column);
    // Takes up the spare height, so that a short page stays at the top instead of spreading its
    // rows apart.
    column->addStretch(1);

    // Brings the widgets in line with the default view: loading panel shown, no error, no cards,
    // no footer. Without this call all three panels and the error row would be visible together
    // until the first view arrives.
    apply(m_view);
}

// The titles get the stretch factor and the refresh button none, which keeps the button at the
// right edge at its own size however wide the page is.
void TopicTrackingPage::buildHeader(QVBoxLayout* column) {
    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(7);
    titles->addWidget(new WorkspaceLabel(QStringLiteral("持续关注一个研究问题"),
                                         WorkspaceTheme::font(WorkspaceTextStyle::title3, QFont::Medium),
                                         WorkspaceTheme::primary(), this));
    titles->addWidget(wrappingLabel(QStringLiteral("找到的相关文献会加入文献库，供后续阅读与生成报告。"),
                                    WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                    WorkspaceTheme::secondary(), this));
    header->addLayout(titles, 1);
    m_refresh->setObjectName(QStringLiteral("refreshTracking"));
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    m_refresh->setToolTip(QStringLiteral("刷新追踪状态"));
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    column->addLayout(header);
    // The click only starts the refresh. The button's enabled state is not touched here; it
    // follows `refreshEnabled` in the next view.
    connect(m_refresh, &QPushButton::clicked, this,
            [this] { letRun(m_actions.sync.refreshTopicTracking()); });
}

// Icon and message sit together in `m_errorRow`, so `apply` can hide both with one call and the
// column leaves no gap for them.
void TopicTrackingPage::buildErrorLine(QVBoxLayout* column) {
    // Error line.
    m_errorRow->setObjectName(QStringLiteral("trackingErrorRow"));
    auto* errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    // Top alignment keeps the icon beside the first line when a long message wraps.
    errorLayout->addWidget(new WorkspaceSymbol(QStringLiteral("exclamationmark.circle"), 14,
                                               WorkspaceTheme::orange(), m_errorRow),
                           0, Qt::AlignTop);
    m_error->setObjectName(QStringLiteral("trackingError"));
    m_error->setWordWrap(true);
    // Lets the user mark and copy the message, for example to pass it on.
    m_error->setSelectable(true);
    errorLayout->addWidget(m_error, 1);
    column->addWidget(m_errorRow);
}

// Loading, signed-out and set-up panels are all built up front and stay in the column. `apply`
// shows the one that matches `view.panel`, or none of them for `TopicTrackingPanel::none`.
void TopicTrackingPage::buildLoadingPanel(QVBoxLayout* column) {
    // Loading.
    m_loadingPanel->setObjectName(QStringLiteral("trackingLoadingPanel"));
    auto* loadingRow = new QHBoxLayout;
    loadingRow->setSpacing(12);
    loadingRow->addWidget(new WorkspaceSpinner(WorkspaceControlSize::small, m_loadingPanel));
    loadingRow->addWidget(new WorkspaceLabel(QStringLiteral("正在加载追踪…"),
                                             WorkspaceTheme::font(WorkspaceTextStyle::body),
                                             WorkspaceTheme::secondary(), m_loadingPanel));
    loadingRow->addStretch(1);
    m_loadingPanel->contentLayout()->addLayout(loadingRow);
    column->addWidget(m_loadingPanel);
}

// Nothing in this panel depends on the view, so its widgets are locals owned by the panel and need
// no field. Signing in does not happen here; the button only switches the sidebar to the account
// section.
void TopicTrackingPage::buildSignedOutPanel(QVBoxLayout* column) {
    // Signed out.
    m_signedOutPanel->setObjectName(QStringLiteral("trackingSignedOutPanel"));
    auto* signedOut = m_signedOutPanel->contentLayout();
    signedOut->setSpacing(10);
    auto* signedOutTitle = new QHBoxLayout;
    signedOutTitle->setSpacing(8);
    signedOutTitle->addWidget(new WorkspaceSymbol(QStringLiteral("person.crop.circle"), 16,
                                                  WorkspaceTheme::primary(), m_signedOutPanel));
    signedOutTitle->addWidget(new WorkspaceLabel(QStringLiteral("登录云端服务后启用主动追踪"),
                                                 WorkspaceTheme::font(WorkspaceTextStyle::body),
                                                 WorkspaceTheme::primary(), m_signedOutPanel));
    signedOutTitle->addStretch(1);
    signedOut->addLayout(signedOutTitle);
    signedOut->addWidget(wrappingLabel(QStringLiteral("期刊与主题订阅可继续在本机使用。"),
                                       WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                       WorkspaceTheme::secondary(), m_signedOutPanel));
    auto* goToAccount =
        new WorkspaceButton(QStringLiteral("前往云端服务"), WorkspaceButtonKind::standard, m_signedOutPanel);
    goToAccount->setObjectName(QStringLiteral("goToCloudService"));
    signedOut->addWidget(goToAccount, 0, Qt::AlignLeft);
    connect(goToAccount, &QPushButton::clicked, this, [this] { showSection(SidebarSection::account); });
    column->addWidget(m_signedOutPanel);
}

// Unlike the button of the signed-out panel, `m_setUp` is a field, because `apply` has to enable
// or disable it with `setUpEnabled`.
void TopicTrackingPage::buildSetUpPanel(QVBoxLayout* column) {
    // Set up.
    m_setUpPanel->setObjectName(QStringLiteral("trackingSetUpPanel"));
    auto* setUp = m_setUpPanel->contentLayout();
    setUp->setSpacing(10);
    auto* setUpTitle = new QHBoxLayout;
    setUpTitle->setSpacing(8);
    setUpTitle->addWidget(new WorkspaceSymbol(QStringLiteral("sparkle.magnifyingglass"), 16,
                                              WorkspaceTheme::primary(), m_setUpPanel));
    setUpTitle->addWidget(new WorkspaceLabel(QStringLiteral("关注什么研究问题？"),
                                             WorkspaceTheme::font(WorkspaceTextStyle::headline),
                                             WorkspaceTheme::primary(), m_setUpPanel));
    setUpTitle->addStretch(1);
    setUp->addLayout(setUpTitle);
    setUp->addWidget(wrappingLabel(QStringLiteral("写下具体问题和关注范围，定期寻找与你的研究相关的文献。"),
                                   WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                   WorkspaceTheme::secondary(), m_setUpPanel));
    m_setUp->setObjectName(QStringLiteral("setUpQuestion"));
    setUp->addWidget(m_setUp, 0, Qt::AlignLeft);
    // An empty optional asks the editor factory for a sheet for a new question; the edit button on
    // a card passes its topic instead.
    connect(m_setUp, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    column->addWidget(m_setUpPanel);
}

// Gives the cards' layout its place while it is still empty. Cards added to it later therefore
// appear between the panels and the footer without touching the outer column.
void TopicTrackingPage::buildCards(QVBoxLayout* column) {
    // Cards.
    m_cards->setSpacing(20);
    column->addLayout(m_cards);
}

// Everything is a child of `m_footer`, so the hint and the link appear and disappear together with
// `showsFooter`.
void TopicTrackingPage::buildFooter(QVBoxLayout* column) {
    // Footer.
    m_footer->setObjectName(QStringLiteral("trackingFooter"));
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    footer->addWidget(new WorkspaceSymbol(QStringLiteral("tray.and.arrow.down"), 13,
                                          WorkspaceTheme::secondary(), m_footer));
    // The hint takes the stretch and wraps inside it, leaving the link button its natural width at
    // the right.
    footer->addWidget(
        wrappingLabel(QStringLiteral("文献统一在文献库查看；客户端运行时自动同步，重新打开后会补齐。"),
                      WorkspaceTheme::font(WorkspaceTextStyle::caption), WorkspaceTheme::secondary(),
                      m_footer),
        1);
    auto* openLibrary =
        new WorkspaceButton(QStringLiteral("打开文献库"), WorkspaceButtonKind::link, m_footer);
    openLibrary->setObjectName(QStringLiteral("openPaperDatabase"));
    footer->addWidget(openLibrary);
    connect(openLibrary, &QPushButton::clicked, this, [this] { showSection(SidebarSection::database); });
    column->addWidget(m_footer);
}

// Changes one field and leaves the rest of the navigation state as it is. The section is captured
// by value, so the function does not depend on this call's parameter still being alive when it
// runs.
void TopicTrackingPage::showSection(SidebarSection section) {
    m_actions.navigation.update([section](NavigationState& state) { state.selectedSection = section; });
}

// Asks for fresh tracking state when the application itself shows the page, such as on a change of
// tab. Spontaneous show events come from the window system, for example when a minimised window is
// restored, and start no refresh.
void TopicTrackingPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        letRun(m_actions.sync.refreshTopicTracking());
    }
}

// The one place where a view reaches the widgets. It may be called at any rate with a full view:
// plain flags and texts are simply set again, while the cards, which are costlier to build, are
// replaced on a real difference only. The constructor passes `m_view` itself, so the code must
// keep working when `view` and `m_view` are the same object.
void TopicTrackingPage::apply(const TopicTrackingView& view) {
    // Has to be computed before `m_view` is overwritten, since afterwards both sides would be
    // equal and no card would be refreshed again. `m_applied` forces the first pass through even
    // though the lists match. If a later view differs only in `errorText`, for example, the cards
    // stay as they are.
    const bool cardsChanged = !m_applied || view.cards != m_view.cards;
    m_view = view;
    m_applied = true;
    m_refresh->setEnabled(view.refreshEnabled);
    m_errorRow->setVisible(view.errorText.has_value());
    // Without an error the text is emptied too, so the hidden row does not hold on to an old
    // message.
    m_error->setText(view.errorText.value_or(QString()));
    // The three comparisons test one enum value, so at most one of these panels can be visible.
    m_loadingPanel->setVisible(view.panel == TopicTrackingPanel::loading);
    m_signedOutPanel->setVisible(view.panel == TopicTrackingPanel::signedOut);
    m_setUpPanel->setVisible(view.panel == TopicTrackingPanel::setUp);
    m_setUp->setEnabled(view.setUpEnabled);
    m_footer->setVisible(view.showsFooter);
    if (cardsChanged) {
        rebuildCards();
    }
}

// Hands the list the current cards, a key for each and a builder. The key is the topic's id rather
// than its name or position, so a renamed or moved topic keeps its key. The builder ignores the
// index because a card value carries everything `makeCard` shows.
void TopicTrackingPage::rebuildCards() {
    m_cardList.update(
        m_view.cards, [](const TopicCardView& card) { return viewText(card.topic.id); },
        [this](const TopicCardView& card, std::size_t) { return makeCard(card); });
}

// A card is a fixed picture of its value: no pointer to its labels or buttons is kept, so a
// changed text or flag can only appear through a newly built card. The id in the object name tells
// the cards apart, while the names inside are the same on each card.
QWidget* TopicTrackingPage::makeCard(const TopicCardView& card) {
    auto* panel = new WorkspacePanel(std::nullopt, this);
    panel->setObjectName(QStringLiteral("topicCard-") + viewText(card.topic.id));
    auto* content = panel->contentLayout();
    content->setSpacing(14);

    content->addLayout(makeCardHeader(card, panel));

    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // The style sheet needs a literal colour, so the theme colour is resolved against the page's
    // palette first. `HexArgb` writes the alpha channel as well, which the shorter `HexRgb` form
    // would drop.
    divider->setStyleSheet(
        QStringLiteral("color: %1;").arg(WorkspaceTheme::border().resolved(palette()).name(QColor::HexArgb)));
    content->addWidget(divider);

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(26);
    // Equal stretch factors give both metrics half the width, so the second number starts at the
    // same place whatever the first one's length.
    metrics->addWidget(
        metricColumn(QStringLiteral("已入库"), card.importedText, QStringLiteral("importedCount"), panel), 1);
    metrics->addWidget(metricColumn(QStringLiteral("本轮相关文献"), card.recommendedText,
                                    QStringLiteral("recommendedCount"), panel),
                       1);
    content->addLayout(metrics);

    content->addWidget(makeCardStatus(card, panel));
    return panel;
}

// Returns a layout without a parent, which the caller must add to the card's own layout. The
// widgets in it are already children of `panel` and are deleted with it.
QHBoxLayout* TopicTrackingPage::makeCardHeader(const TopicCardView& card, WorkspacePanel* panel) {
    const auto accent = WorkspaceTheme::accent();
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new WorkspaceSymbol(QStringLiteral("sparkle.magnifyingglass"), 16, accent, panel));
    auto* name = new WorkspaceLabel(card.name, WorkspaceTheme::font(WorkspaceTextStyle::headline),
                                    WorkspaceTheme::primary(), panel);
    name->setObjectName(QStringLiteral("topicName"));
    titleRow->addWidget(name);
    auto* badge =
        new WorkspaceBadge(card.badge, card.checkInProgress ? accent : WorkspaceTheme::secondary(), panel);
    badge->setObjectName(QStringLiteral("topicStatus"));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    identity->addLayout(titleRow);
    auto* question = wrappingLabel(card.question, WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                   WorkspaceTheme::secondary(), panel);
    question->setObjectName(QStringLiteral("topicQuestion"));
    identity->addWidget(question);
    header->addLayout(identity, 1);
    header->addSpacing(20);

    // The click handlers capture this copy, not `card`. `card` is a reference into the view's
    // list, which the next `apply` may replace while the buttons are still on screen.
    const auto topic = card.topic;
    auto* edit = new WorkspaceButton(QStringLiteral("编辑"), WorkspaceButtonKind::standard, panel);
    edit->setObjectName(QStringLiteral("editTopic"));
    edit->setEnabled(card.editEnabled);
    edit->setToolTip(card.editHelp);
    connect(edit, &QPushButton::clicked, this, [this, topic] { openEditor(topic); });

    auto* interval = new WorkspaceButton(card.intervalTitle, WorkspaceButtonKind::standard, panel);
    interval->setObjectName(QStringLiteral("topicInterval"));
    interval->setSymbol(QStringLiteral("clock"));
    interval->setEnabled(card.intervalEnabled);
    interval->setToolTip(QStringLiteral("每月按 30 天计算；也可随时手动检查。"));
    // `setMenu` does not take ownership, so the menu is made a child of the button and goes away
    // with the card.
    auto* menu = new QMenu(interval);
    menu->setObjectName(QStringLiteral("topicIntervalMenu"));
    auto* monthly = menu->addAction(QStringLiteral("每月检查"));
    monthly->setObjectName(QStringLiteral("intervalMonthly"));
    auto* manual = menu->addAction(QStringLiteral("仅手动检查"));
    manual->setObjectName(QStringLiteral("intervalManual"));
    // The interval is in hours: 30 days × 24 = 720, the month of the tooltip above.
    // `TopicTrackingPresenter::intervalTitle` compares with the same 720, so both must change
    // together or the button would stop reading "每月".
    connect(monthly, &QAction::triggered, this,
            [this, topic] { letRun(m_actions.topics.setInterval(topic, 720)); });
    // Zero hours stands for no automatic check; `intervalTitle` shows it as "手动" and `status` as
    // "按需检查".
    connect(manual, &QAction::triggered, this,
            [this, topic] { letRun(m_actions.topics.setInterval(topic, 0)); });
    interval->setMenu(menu);

    auto* remove = new WorkspaceButton(QStringLiteral("移除"), WorkspaceButtonKind::standard, panel);
    remove->setObjectName(QStringLiteral("removeTopic"));
    remove->setEnabled(card.removeEnabled);
    remove->setToolTip(QStringLiteral("停止此追踪并移除订阅；已入库文献与历史记录保留。"));
    // The handler leaves the card in place; it goes when a later view no longer lists the topic.
    connect(remove, &QPushButton::clicked, this, [this, topic] { letRun(m_actions.topics.archive(topic)); });

    auto* check = new WorkspaceButton(card.checkTitle, WorkspaceButtonKind::prominent, panel);
    check->setObjectName(QStringLiteral("checkTopic"));
    check->setEnabled(card.checkEnabled);
    // One handler serves each title the button can have. Whether the check starts afresh or
    // continues is not passed on here; `start` receives just the topic.
    connect(check, &QPushButton::clicked, this, [this, topic] { letRun(m_actions.topics.start(topic)); });
    // The order in this list is the order of the buttons from left to right.
    for (auto* control : {static_cast<QWidget*>(edit), static_cast<QWidget*>(interval),
                          static_cast<QWidget*>(remove), static_cast<QWidget*>(check)}) {
        header->addWidget(control, 0, Qt::AlignTop);
    }
    return header;
}

// The icon depends on `checkInProgress` alone: a dotted circle while a check is queued or running,
// the check mark otherwise. The finer differences between outcomes are left to the progress text
// beside it.
QWidget* TopicTrackingPage::makeCardStatus(const TopicCardView& card, WorkspacePanel* panel) {
    const auto accent = WorkspaceTheme::accent();
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(9);
    auto* icon = new WorkspaceSymbol(card.checkInProgress ? QStringLiteral("circle.dotted")
                                                          : QStringLiteral("checkmark.circle"),
                                     18, accent, panel);
    icon->setObjectName(QStringLiteral("topicStatusIcon"));
    statusRow->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* progress = wrappingLabel(card.progress, WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                   WorkspaceTheme::primary(), panel);
    progress->setObjectName(QStringLiteral("topicProgress"));
    texts->addWidget(progress);
    auto* timing = wrappingLabel(card.timing, WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                 WorkspaceTheme::secondary(), panel);
    timing->setObjectName(QStringLiteral("topicTiming"));
    texts->addWidget(timing);
    statusRow->addLayout(texts, 1);
    auto* statusBox = new QWidget(panel);
    // The labels and the icon were created as children of `panel`; installing the layout moves
    // them under `statusBox`, which also takes ownership of the layout.
    statusBox->setLayout(statusRow);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusBox->setMinimumHeight(44);
    return statusBox;
}

// Allows one sheet at a time: while `m_sheet` points to a living dialog, further clicks do
// nothing. A page without a factory, or a factory that returns null, leaves the page unchanged.
void TopicTrackingPage::openEditor(const std::optional<TrackingTopic>& topic) {
    if (m_sheet || !m_editorFactory) {
        return;
    }
    auto* sheet = m_editorFactory(topic, this);
    if (!sheet) {
        return;
    }
    m_sheet = sheet;
    // Closing the sheet deletes it, which resets the `QPointer` in `m_sheet` to null. Without this
    // attribute a closed sheet would live on under the page and the check at the top would block
    // each later attempt to open one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // `open` returns at once instead of running its own event loop as `exec` would, so the page
    // keeps receiving views while the sheet is up.
    sheet->open();
}

} // namespace vellicor
