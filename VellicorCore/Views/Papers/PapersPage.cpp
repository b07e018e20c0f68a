/*
 * Builds the paper library page once and then refreshes it from a complete view value each time
 * apply is called. The tabs, search field, table, detail pane and menus send the user's wishes out
 * through the actions and do not change the displayed data themselves; the result comes back with
 * a later view. The last view is kept, because the tab handler, the column menu and the Zotero
 * sheet read it between updates. Most widgets are updated in place, but the detail pane's content
 * is built anew whenever its data differs.
 */
#include "Views/Papers/PapersPage.h"

#include "Platform/EnumText.h"
#include "Shell/DatabasePanel.h"
#include "Shell/DetailBlock.h"
#include "Shell/DetailPair.h"
#include "Shell/LetRun.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "State/DesktopServices.h"
#include "State/FolderActions.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/RetryOperations.h"
#include "State/ZoteroPaperSave.h"
#include "Views/Papers/PaperTableWidget.h"
#include "Views/Papers/PapersPresenter.h"
#include "Views/Papers/PapersZoteroSheet.h"

#include <algorithm>
#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSizePolicy>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// This text is the key that ties a tab to its filter. The options, the selection and the click
// handler all go through here, so they compare equal.
QString papersPageFilterValue(PaperPoolFilter filter) {
    return viewText(enumText(filter));
}

WorkspaceColor papersPageAccent(PapersCardAccent accent) {
    switch (accent) {
    case PapersCardAccent::systemAccent:
        return WorkspaceTheme::accent();
    case PapersCardAccent::blue:
        return WorkspaceTheme::blue();
    case PapersCardAccent::secondary:
        return WorkspaceTheme::secondary();
    case PapersCardAccent::orange:
        return WorkspaceTheme::orange();
    }
    // Reached only by a value outside the listed accents. Leaving out a default label lets a
    // compiler that checks enum switches point to a newly added accent.
    return WorkspaceTheme::accent();
}

QFrame* papersPageDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("paperDivider"));
    return line;
}

// Created without a parent, like the divider; the layout it is added to hands it to the widget
// that owns the layout.
WorkspaceLabel* papersPageCaption(const QString& text) {
    auto* label = new WorkspaceLabel(text, WorkspaceTextStyle::caption);
    label->setInk(WorkspaceTheme::secondary());
    return label;
}

} // namespace

// The build functions fill in the member pointers that apply uses without checking, so all of them
// must run before the first apply. The sheet is the exception: it is created on demand and checked
// at each use.
PapersPage::PapersPage(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("papersPage"));
    auto* layout = new QVBoxLayout(this);
    // The frame insets every page; a margin of its own would set this title
    // apart from the other pages'.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(buildHeader());
    m_filters = new WorkspaceTabs;
    m_filters->setObjectName(QStringLiteral("paperFilters"));
    // The tab reports only its text key, which is looked up among the filters of the last applied
    // view. A key that matches none of them does nothing.
    connect(m_filters, &WorkspaceTabs::activated, this, [this](const QString& value) {
        for (const auto& tab : m_view.filters) {
            if (papersPageFilterValue(tab.filter) == value) {
                letRun(m_actions.papers.choosePaperFilter(tab.filter));
            }
        }
    });
    layout->addWidget(m_filters);
    layout->addWidget(buildSearchBar());
    layout->addWidget(buildCounters());
    // The only part with a stretch factor, so the split takes the spare height while the rows
    // above and below keep theirs.
    layout->addWidget(buildSplit(), 1);
    layout->addWidget(buildFooter());
}

PapersPage::~PapersPage() = default;

QWidget* PapersPage::buildHeader() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WorkspacePageHeader(QStringLiteral("文献库"),
                                              QStringLiteral("文献、全文与分析结果，集中在一处。")));
    layout->addStretch();
    auto* zotero = new WorkspaceButton(QStringLiteral("Zotero 连接与同步"));
    zotero->setObjectName(QStringLiteral("openZoteroSheet"));
    zotero->setSymbol(QStringLiteral("link"));
    connect(zotero, &QPushButton::clicked, this, &PapersPage::openZoteroSheet);
    layout->addWidget(zotero);
    return row;
}

QWidget* PapersPage::buildSearchBar() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("paperSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索标题、作者、期刊、ISSN、DOI"));
    // textEdited fires for the user's typing but not for setText, so apply can write into the
    // field without the text being sent back as an edit. Typing only stores the text; Return or
    // the search button starts the reload.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_actions.papers.setPaperSearchText(stateText(text)); });
    connect(m_search, &QLineEdit::returnPressed, this,
            [this] { letRun(m_actions.papers.reloadPaperBrowser()); });
    layout->addWidget(m_search, 1);
    auto* search = new WorkspaceButton(QStringLiteral("搜索"));
    search->setObjectName(QStringLiteral("paperSearchButton"));
    connect(search, &QPushButton::clicked, this, [this] { letRun(m_actions.papers.reloadPaperBrowser()); });
    layout->addWidget(search);
    auto* clear = new WorkspaceButton(QStringLiteral("清空"));
    clear->setObjectName(QStringLiteral("paperSearchClear"));
    // Clearing the field from code does not raise textEdited, so the empty text has to be sent
    // explicitly. It goes out before the reload, which would otherwise still search for the old
    // words.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_search->clear();
        m_actions.papers.setPaperSearchText({});
        letRun(m_actions.papers.reloadPaperBrowser());
    });
    layout->addWidget(clear);
    return row;
}

QWidget* PapersPage::buildCounters() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    auto* cached = new QHBoxLayout;
    cached->setSpacing(4);
    cached->addWidget(new WorkspaceSymbol(QStringLiteral("doc.richtext"), 12, WorkspaceTheme::secondary()));
    m_cachedCounter = papersPageCaption({});
    m_cachedCounter->setObjectName(QStringLiteral("paperCachedCounter"));
    cached->addWidget(m_cachedCounter);
    layout->addLayout(cached);
    m_checkedCounter = papersPageCaption({});
    m_checkedCounter->setObjectName(QStringLiteral("paperCheckedCounter"));
    layout->addWidget(m_checkedCounter);
    // The stretch sets the failure counter apart at the right edge. All three counters start empty
    // and get their text from apply.
    layout->addStretch();
    m_failureCounter = papersPageCaption({});
    m_failureCounter->setObjectName(QStringLiteral("paperFailureCounter"));
    layout->addWidget(m_failureCounter);
    return row;
}

// Puts the list on the left and the detail on the right. The list side is a stack of the table and
// the empty state, and apply decides which one shows. The column menu can be opened from the
// table, the empty state and the detail alike, so the columns stay within reach when no row is
// listed.
QWidget* PapersPage::buildSplit() {
    m_split = new QSplitter(Qt::Horizontal);
    m_split->setChildrenCollapsible(false);
    auto* browser = new DatabasePanel;
    browser->setObjectName(QStringLiteral("paperBrowserPanel"));
    m_listStack = new QStackedWidget;
    m_table = new PaperTableWidget;
    connect(m_table, &PaperTableWidget::paperClicked, this,
            [this](std::int64_t paperID) { letRun(m_actions.papers.selectPaper(paperID)); });
    connect(m_table, &PaperTableWidget::zoteroClicked, this,
            [this](std::int64_t paperID) { letRun(m_actions.zoteroSave.savePaperToZotero(paperID)); });
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showColumnMenu(m_table, position); });
    // The first widget added to a stack becomes the current one, so the table shows until a view
    // asks for the empty state.
    m_listStack->addWidget(m_table);
    m_empty = new WorkspaceEmptyState(QStringLiteral("当前筛选下暂无文献"),
                                      QStringLiteral("doc.text.magnifyingglass"));
    m_empty->setObjectName(QStringLiteral("paperEmptyState"));
    m_empty->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_empty, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showColumnMenu(m_empty, position); });
    m_listStack->addWidget(m_empty);
    browser->contentLayout()->addWidget(m_listStack);
    m_split->addWidget(browser);

    auto* detail =
        new DatabasePanel(QStringLiteral("单篇文献详情"), QStringLiteral("doc.text.magnifyingglass"));
    detail->setObjectName(QStringLiteral("paperDetailPanel"));
    m_detailScroll = new WorkspaceScrollArea;
    m_detailScroll->setObjectName(QStringLiteral("paperDetailScroll"));
    m_detailScroll->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_detailScroll, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showColumnMenu(m_detailScroll, position); });
    // Shows the placeholder until the first apply, so the scroll area holds a widget from the
    // start.
    m_detailScroll->setWidget(buildDetail(std::nullopt));
    // The scroll area fills what it holds; the panel's surface shows through instead.
    m_detailScroll->widget()->setAutoFillBackground(false);
    detail->contentLayout()->addWidget(m_detailScroll);
    m_split->addWidget(detail);
    // The detail keeps room for its quick-action card beside the wide table.
    detail->setMinimumWidth(400);
    // Later changes of width are shared 3 to 2, the same ratio as the starting sizes. Those sizes
    // act as proportions: a splitter 1500 wide opens at about 900 and 600. The detail's minimum
    // width takes precedence when space is short, since the panes cannot be collapsed.
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 2);
    m_split->setSizes({600, 400});
    return m_split;
}

QWidget* PapersPage::buildFooter() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_footer = papersPageCaption({});
    m_footer->setObjectName(QStringLiteral("paperFooter"));
    layout->addWidget(m_footer);
    layout->addStretch();
    m_loadMore = new WorkspaceButton(QStringLiteral("加载更多"));
    m_loadMore->setObjectName(QStringLiteral("paperLoadMore"));
    // The button is hidden while a further page loads (the list is shorter
    // than the new limit until it arrives); its room stays, so the table and
    // the detail beside it are not laid out anew twice for every page.
    auto policy = m_loadMore->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_loadMore->setSizePolicy(policy);
    connect(m_loadMore, &QPushButton::clicked, this, [this] { letRun(m_actions.papers.loadMorePapers()); });
    layout->addWidget(m_loadMore);
    return row;
}

// Brings every widget in line with the view. Comparisons with the previous view have to come
// before m_view is overwritten, and whatever reads m_view, such as the sheet, has to come after
// it.
void PapersPage::apply(const PapersPageView& view) {
    // The first call counts as a change even if the view equals a default one, so the tabs and the
    // detail are filled at least once.
    const bool detailChanged = !m_applied || view.detail != m_view.detail;
    if (!m_applied || view.filters != m_view.filters) {
        QList<WorkspaceChoice> options;
        for (const auto& tab : view.filters) {
            options.push_back({papersPageFilterValue(tab.filter), tab.title, true});
        }
        m_filters->setOptions(options);
    }
    // Runs after the options are in place, because the key must name one of the current tabs. It
    // is set on every call, so the marked tab follows the view and not merely the last click.
    m_filters->setSelection(papersPageFilterValue(view.selectedFilter));
    // Writing the same text again would move the cursor to the end and drop the undo history while
    // the user is typing.
    if (m_search->text() != view.searchText) {
        m_search->setText(view.searchText);
    }
    m_cachedCounter->setText(view.cachedPDFCounter);
    m_checkedCounter->setText(view.checkedCounter);
    m_failureCounter->setText(view.failureCounter);
    m_footer->setText(view.footer);
    m_loadMore->setVisible(view.showsLoadMore);
    m_table->setTable(view.table);
    // The table has received its rows by now even if the empty state covers it, so switching back
    // shows current data.
    if (view.emptyState) {
        m_empty->setTitle(view.emptyState->title);
        m_empty->setDescription(view.emptyState->description);
        m_listStack->setCurrentWidget(m_empty);
    } else {
        m_listStack->setCurrentWidget(m_table);
    }
    m_view = view;
    m_applied = true;
    // An unchanged detail keeps its widgets, and with them the reader's scroll position and
    // selected text.
    if (detailChanged) {
        // Read before the content is replaced, as the new widget brings a scroll range of its own.
        const auto scrolled =
            m_detailScroll->verticalScrollBar() ? m_detailScroll->verticalScrollBar()->value() : 0;
        // The property remembers which paper the pane was built for, with -1 for none. If paper 7
        // is refreshed at scroll position 240, the ids match and 240 is put back; if paper 9 is
        // chosen instead, 7 and 9 differ and the old position is not used.
        const bool samePaper =
            m_detailScroll->property("paperID").toLongLong() == (view.detail ? view.detail->paperID : -1);
        m_detailScroll->setWidget(buildDetail(view.detail));
        // The flag belongs to the content widget, not to the scroll area, so each newly built one
        // needs it cleared again.
        m_detailScroll->widget()->setAutoFillBackground(false);
        m_detailScroll->setProperty("paperID",
                                    static_cast<qlonglong>(view.detail ? view.detail->paperID : -1));
        if (samePaper) {
            m_detailScroll->verticalScrollBar()->setValue(scrolled);
        }
    }
    // Called on every apply, so an open sheet follows changes that leave the rest of the page as
    // it was.
    applySheet();
}

// Returns a new widget tree for one paper, or a centred placeholder when there is none. Nothing in
// it is updated later: a changed detail leads to a fresh tree. The optional parts are left out
// entirely when their value is missing, while the PDF section, the abstract and the related
// reports always appear.
QWidget* PapersPage::buildDetail(const std::optional<PapersDetailView>& detail) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("paperDetail"));
    auto* layout = new QVBoxLayout(content);
    if (!detail) {
        layout->addStretch();
        layout->addWidget(
            new WorkspaceEmptyState(QStringLiteral("暂无论文"), QStringLiteral("doc.text.magnifyingglass")));
        layout->addStretch();
        return content;
    }
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(18);
    auto* title =
        new WorkspaceLabel(detail->title, WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                           WorkspaceTheme::primary());
    title->setObjectName(QStringLiteral("paperDetailTitle"));
    title->setWordWrap(true);
    title->setSelectable(true);
    layout->addWidget(title);
    if (detail->retry) {
        auto* retry = new WorkspaceButton(detail->retry->title);
        retry->setObjectName(QStringLiteral("paperRetry"));
        retry->setEnabled(detail->retry->enabled);
        // Copied for the click handler, because the view behind the reference can be gone by the
        // time the button is pressed. The other buttons of the detail capture copies for the same
        // reason.
        const auto paperID = detail->paperID;
        const bool analysis = detail->retry->retriesAnalysis;
        connect(retry, &QPushButton::clicked, this, [this, paperID, analysis] {
            // The view decides which of the two retries the single button stands for. The analysis
            // retry takes a list, so this paper goes in as its only entry.
            if (analysis) {
                letRun(m_actions.retries.retryAnalysisFailures({paperID}));
            } else {
                letRun(m_actions.retries.retryFailedDelivery(paperID));
            }
        });
        layout->addWidget(retry, 0, Qt::AlignLeft);
    }
    if (detail->quickCard) {
        layout->addWidget(buildQuickCard(*detail->quickCard, detail->paperID, detail->cachedPDFPath));
    }
    addDetailRows(layout, detail->metadata);

    auto* pdf = new QWidget;
    pdf->setObjectName(QStringLiteral("paperPDFSection"));
    auto* pdfLayout = new QVBoxLayout(pdf);
    pdfLayout->setContentsMargins(0, 4, 0, 0);
    pdfLayout->setSpacing(10);
    pdfLayout->addWidget(new WorkspaceLabel(QStringLiteral("关联 PDF"), WorkspaceTextStyle::headline));
    // The same row builder serves the metadata above and this section; only the layout it fills is
    // different.
    addDetailRows(pdfLayout, detail->pdfSection);
    layout->addWidget(pdf);

    if (detail->fullTextError) {
        layout->addWidget(new DetailBlock(QStringLiteral("全文最近错误"), *detail->fullTextError));
    }
    if (detail->trackingRecommendation) {
        layout->addWidget(new DetailBlock(QStringLiteral("模型推荐语"), *detail->trackingRecommendation));
    }
    layout->addWidget(new DetailBlock(QStringLiteral("摘要"), detail->abstract));
    auto* related = new WorkspaceGroupBox(QStringLiteral("关联分析"));
    related->setObjectName(QStringLiteral("paperRelatedReports"));
    related->contentLayout()->addWidget(buildRelatedReports(detail->reports));
    layout->addWidget(related);
    layout->addStretch();
    return content;
}

// Shows a tinted card with a title, a subtitle and, depending on the view, a spinner and one
// button. The two are independent, so a card may show both, for instance a disabled button beside
// the spinner while loading.
QWidget* PapersPage::buildQuickCard(const PapersQuickCardView& card, std::int64_t paperID,
                                    const QString& cachedPDFPath) {
    const auto accent = papersPageAccent(card.accent);
    auto* box = new WorkspaceRoundedBox;
    box->setObjectName(QStringLiteral("paperQuickCard"));
    box->setCornerRadius(14);
    // One accent gives both tones, a faint fill at 10 % and a somewhat stronger outline at 18 %.
    box->setFill(accent.withOpacity(0.10));
    box->setStroke(accent.withOpacity(0.18));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new WorkspaceLabel(card.title, WorkspaceTextStyle::headline);
    title->setObjectName(QStringLiteral("paperQuickCardTitle"));
    texts->addWidget(title);
    auto* subtitle = papersPageCaption(card.subtitle);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    if (card.isLoading) {
        auto* spinner = new WorkspaceSpinner(WorkspaceControlSize::small);
        spinner->setObjectName(QStringLiteral("paperQuickCardSpinner"));
        row->addWidget(spinner);
    }
    if (card.buttonTitle) {
        auto* button = new WorkspaceButton(*card.buttonTitle, WorkspaceButtonKind::prominent);
        button->setObjectName(QStringLiteral("paperQuickCardButton"));
        button->setEnabled(!card.isDisabled);
        // Only a ready card opens the stored file, so its path has to be filled in. A button on a
        // card of any other kind starts the Unpaywall download for this paper, whatever its title
        // says.
        if (card.kind == PapersQuickCardKind::ready) {
            connect(button, &QPushButton::clicked, this,
                    [this, cachedPDFPath] { m_actions.desktop.openStoredFile(cachedPDFPath); });
        } else {
            connect(button, &QPushButton::clicked, this,
                    [this, paperID] { letRun(m_actions.retries.downloadFromUnpaywall(paperID)); });
        }
        row->addWidget(button);
    }
    return box;
}

// Appends the rows in the order given, one widget for each. The switch has no default, so a new
// kind of row needs a case here or it is silently left out.
void PapersPage::addDetailRows(QLayout* layout, const std::vector<PapersDetailRowView>& rows) {
    for (const auto& row : rows) {
        switch (row.kind) {
        case PapersDetailRowView::Kind::pair:
            layout->addWidget(new DetailPair(row.label, row.value));
            break;
        case PapersDetailRowView::Kind::block:
            layout->addWidget(new DetailBlock(row.label, row.value));
            break;
        // The braces give the case a scope of its own, which C++ requires before another case
        // label may follow these initialised variables.
        case PapersDetailRowView::Kind::openButton: {
            auto* button = new WorkspaceButton(row.label);
            button->setObjectName(QStringLiteral("paperOpenLink"));
            const auto target = row.target;
            connect(button, &QPushButton::clicked, this,
                    [this, target] { m_actions.desktop.openWebAddress(target); });
            // The plain QLayout interface has no alignment argument, so a holder with a trailing
            // stretch keeps the button at its natural width on the left.
            auto* holder = new QWidget;
            auto* holderLayout = new QHBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            holderLayout->addWidget(button);
            holderLayout->addStretch();
            layout->addWidget(holder);
            break;
        }
        }
    }
}

// Lists the analyses linked to the paper, one block each, or a single grey sentence when there are
// none. The view settles the order and the dividers.
QWidget* PapersPage::buildRelatedReports(const std::vector<PapersRelatedReportView>& reports) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (reports.empty()) {
        auto* none =
            new WorkspaceLabel(QStringLiteral("这篇论文还没有关联分析结果。"), WorkspaceTextStyle::body);
        none->setInk(WorkspaceTheme::secondary());
        layout->addWidget(none);
        return content;
    }
    for (const auto& report : reports) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(6);
        auto* titleRow = new QHBoxLayout;
        auto* title = new WorkspaceLabel(report.title, WorkspaceTextStyle::headline);
        title->setWordWrap(true);
        titleRow->addWidget(title, 1);
        auto* history = new WorkspaceButton(QStringLiteral("查看历史"));
        history->setObjectName(QStringLiteral("paperReportHistory"));
        // The id is copied out because the loop variable refers to the caller's vector, which the
        // button can outlive.
        const auto reportID = report.reportID;
        connect(history, &QPushButton::clicked, this, [this, reportID] {
            letRun(m_actions.reports.showReports(ReportDeliveryFilter::all, reportID));
        });
        titleRow->addWidget(history);
        entry->addLayout(titleRow);
        // The hook is nested under the caption, so a report with a hook but no caption shows
        // neither.
        if (report.caption) {
            entry->addWidget(papersPageCaption(*report.caption));
            if (report.shortHook) {
                auto* hook = new WorkspaceLabel(*report.shortHook, WorkspaceTextStyle::subheadline);
                hook->setWordWrap(true);
                entry->addWidget(hook);
            }
        }
        if (report.pdfPath) {
            auto* open = new WorkspaceButton(QStringLiteral("打开 PDF"));
            open->setObjectName(QStringLiteral("paperReportPDF"));
            const auto path = *report.pdfPath;
            connect(open, &QPushButton::clicked, this,
                    [this, path] { m_actions.desktop.openStoredFile(path); });
            entry->addWidget(open, 0, Qt::AlignLeft);
        }
        // An empty list adds no layout, which spares the entry an extra gap. Failed deliveries
        // stand out in red, the others stay in the secondary colour.
        if (!report.deliveries.empty()) {
            auto* deliveries = new QVBoxLayout;
            deliveries->setSpacing(4);
            for (const auto& delivery : report.deliveries) {
                auto* line = new WorkspaceLabel(delivery.text, WorkspaceTextStyle::caption);
                line->setInk(delivery.failed ? WorkspaceTheme::red() : WorkspaceTheme::secondary());
                deliveries->addWidget(line);
            }
            entry->addLayout(deliveries);
        }
        layout->addLayout(entry);
        if (report.showsDivider) {
            layout->addWidget(papersPageDivider());
        }
    }
    return content;
}

// Builds a menu with one checkable entry for each known column, ticked if the last applied view
// shows it. If three columns are visible, exactly those three carry a tick. The ticks are a
// snapshot: a click only asks for the toggle, and the new state appears in the next menu, once a
// view with the changed columns has been applied.
QMenu* PapersPage::makeColumnMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("paperColumnMenu"));
    const auto& visible = m_view.table.columns;
    for (const auto column : paperBrowserColumnAllCases()) {
        auto* action = menu->addAction(PapersPresenter::columnTitle(column));
        action->setCheckable(true);
        action->setChecked(std::find(visible.begin(), visible.end(), column) != visible.end());
        connect(action, &QAction::triggered, this,
                [this, column] { m_actions.folders.togglePaperBrowserColumn(column); });
    }
    return menu;
}

// popup returns at once, so the menu must live on the heap and delete itself on closing. Without
// that flag, every menu opened would stay a child of the page for as long as the page exists.
void PapersPage::showColumnMenu(QWidget* source, const QPoint& position) {
    auto* menu = makeColumnMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The position is relative to the widget that was clicked, so that widget has to do the
    // conversion to screen coordinates.
    menu->popup(source->mapToGlobal(position));
}

// Keeps at most one sheet. A second request while it exists refreshes and opens the same one
// instead of stacking another on top.
void PapersPage::openZoteroSheet() {
    if (!m_sheet) {
        m_sheet = new PapersZoteroSheet(m_actions.zoteroSheet, this);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The sheet deletes itself on closing, so the pointer is reset here; otherwise the next
        // apply would reach into a deleted object.
        connect(m_sheet, &QObject::destroyed, this, [this] { m_sheet = nullptr; });
    }
    // Fills the sheet before it opens, so it does not appear empty until the next view arrives.
    applySheet();
    m_sheet->open();
}

// Null as long as no sheet has been opened, and again after it has closed and been deleted.
PapersZoteroSheet* PapersPage::zoteroSheet() const {
    return m_sheet;
}

// Does nothing without a sheet, so apply can call it every time. The values come from the stored
// view, which lets a newly opened sheet start from the latest state.
void PapersPage::applySheet() {
    if (m_sheet) {
        m_sheet->apply(m_view.zoteroInfo, m_view.zoteroSync, m_view.zoteroKeyDraft);
    }
}

} // namespace vellicor
