/*
 * Shows report history in two tabs, a report list beside a reader and a list of runs, drawn from a
 * HistoryView that the caller passes in. The constructor builds the fixed widgets once. apply()
 * then compares each new view with the one held in m_view and refills the row lists whose data
 * changed. Clicks go out through m_actions, and the page shows their effect when a later apply()
 * brings a new view. Loading is driven separately by the workflow key and by the page being shown.
 * The report card is made when first needed and let go when the whole window is hidden, so code
 * that touches m_reader must expect null.
 */
#include "Views/History/HistoryPage.h"

#include "Platform/EnumText.h"
#include "Shell/DetailBlock.h"
#include "Shell/DetailPair.h"
#include "Shell/LetRun.h"
#include "Shell/RowList.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "State/DesktopServices.h"
#include "State/ReportHistory.h"
#include "Views/History/ReportReaderCard.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// Picks the theme colour for a tone. The secondary case leaves the switch and shares the final
// return, so a value outside the enum also gets the secondary colour.
WorkspaceColor historyInk(HistoryTone tone) {
    switch (tone) {
    case HistoryTone::accent:
        return WorkspaceTheme::accent();
    case HistoryTone::red:
        return WorkspaceTheme::red();
    case HistoryTone::secondary:
        break;
    }
    return WorkspaceTheme::secondary();
}

WorkspaceLabel* historyLabel(const QString& text, const QFont& font, const WorkspaceColor& ink,
                             QWidget* parent) {
    return new WorkspaceLabel(text, font, ink, parent);
}

WorkspaceLabel* historyCaption(const QString& text, QWidget* parent) {
    return historyLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::caption), WorkspaceTheme::secondary(),
                        parent);
}

// The 36 px line at the top of a pane (the filter, the reader's title, the
// run count), so the panes' first lines stand level; returns its layout,
// without margins.
QHBoxLayout* makeHistoryBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(36);
    // The layout is installed on the bar, so callers get the bar back with parentWidget(). They
    // still have to add that bar to their own layout.
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// When a delivery or a run started and, once it has ended, when it ended:
// a caption each.
void addHistoryTimes(QVBoxLayout* layout, const QString& started, const std::optional<QString>& finished,
                     QWidget* parent) {
    layout->addWidget(historyCaption(started, parent));
    if (finished) {
        layout->addWidget(historyCaption(*finished, parent));
    }
}

// Opens the disclosure if `open` holds `id`, and keeps `open` holding `id`
// while the user has it open, so a panel built again opens as it was left.
void keepHistoryOpenState(WorkspaceDisclosure* disclosure, std::set<std::int64_t>& open, std::int64_t id,
                          QObject* context) {
    // The saved state is put back before the signal is connected, so restoring it does not write
    // to the set.
    disclosure->setExpanded(open.contains(id));
    // The set is captured by reference and has to live as long as the connection. Callers pass
    // sets held by the page, and the page is also the context that ends the connection.
    QObject::connect(disclosure, &WorkspaceDisclosure::expandedChanged, context, [&open, id](bool expanded) {
        if (expanded) {
            open.insert(id);
        } else {
            open.erase(id);
        }
    });
}

// One line of the delivery box: a delivery record, or the note that the
// report has none.
struct HistoryDeliveryLine {
    // When this is unset the line is the note and emptyText is what it shows; for a record
    // emptyText stays blank.
    std::optional<HistoryDeliveryRowView> record;
    QString emptyText;
    bool operator==(const HistoryDeliveryLine&) const = default;
};

// Record 42 gets the key "42" and the note gets "none". A number never spells "none", so the note
// cannot be taken for a record.
QString historyDeliveryLineKey(const HistoryDeliveryLine& line) {
    return line.record ? QString::number(line.record->id) : QStringLiteral("none");
}

QScrollArea* historyScroll(QWidget* content, const QString& name, QWidget* parent) {
    auto* scroll = new WorkspaceScrollArea(Qt::ScrollBarAlwaysOn, parent);
    scroll->setObjectName(name);
    // The scroll area takes ownership of the content, which is why callers can create it without a
    // parent.
    scroll->setWidget(content);
    return scroll;
}

// One report of the list: a plain button drawn by its labels, tinted while
// it is the chosen report.
class HistoryReportRowButton final : public QAbstractButton {
public:
    // Everything drawn is taken from the row here and there are no setters, so a row whose text or
    // chosen state changes needs a new button.
    HistoryReportRowButton(const HistoryReportRowView& row, QWidget* parent)
        : QAbstractButton(parent)
        , m_selected(row.selected) {
        setObjectName(QStringLiteral("reportRow:%1").arg(row.id));
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
        // As wide as the list gives (a button would insist on its text's
        // width), as tall as the wrapped heading needs.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The title wraps, so the row's height depends on the width it is given. Without this flag
        // the layout would not ask for the height at that width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(row.title);
        // The button is not checkable, so assistive tools learn that the row is chosen from this
        // description and not from a checked state.
        if (row.selected) {
            setAccessibleDescription(QStringLiteral("已选中"));
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        auto* title = historyLabel(row.title, WorkspaceTheme::systemFont(13, QFont::Medium),
                                   WorkspaceTheme::primary(), this);
        title->setObjectName(QStringLiteral("reportRowTitle"));
        title->setWordWrap(true);
        // Ignoring the title's preferred width makes a long heading wrap inside the list instead
        // of asking for a wider row.
        QSizePolicy titlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titlePolicy.setHeightForWidth(true);
        title->setSizePolicy(titlePolicy);
        // At most three lines of the heading.
        title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 3 + 2);
        // The labels cover much of the button. Letting mouse events through them makes a click on
        // the text count as a click on the row.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* date =
            historyLabel(row.date, WorkspaceTheme::systemFont(10), WorkspaceTheme::secondary(), this);
        auto* state =
            historyLabel(row.stateLabel, WorkspaceTheme::systemFont(10), historyInk(row.stateTone), this);
        state->setObjectName(QStringLiteral("reportRowState"));
        date->setAttribute(Qt::WA_TransparentForMouseEvents);
        state->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(date);
        line->addStretch(1);
        line->addWidget(state);
        layout->addLayout(line);
    }

    bool isSelectedRow() const { return m_selected; }

protected:
    // QAbstractButton leaves painting to its subclasses. Only the tint and the focus ring are
    // drawn here, since the child labels paint the text themselves.
    void paintEvent(QPaintEvent* event) override {
        static_cast<void>(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the 1 px outline on whole pixels and keeps it inside the
        // widget: a row 200 px wide is outlined from 0.5 to 199.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_selected) {
            painter.setPen(QPen(WorkspaceTheme::accent().withOpacity(0.2).resolved(palette()), 1));
            painter.setBrush(WorkspaceTheme::accent().withOpacity(0.08).resolved(palette()));
            painter.drawRoundedRect(box, 8, 8);
        }
        if (hasFocus()) {
            painter.setPen(WorkspaceTheme::focusRingPen(palette()));
            painter.setBrush(Qt::NoBrush);
            // The ring sits another 1.5 px inside the outline, with a radius of 7 instead of 8 to
            // follow its corners, so a row that is both chosen and focused shows both.
            painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
        }
    }

private:
    bool m_selected;
};

// The note shown instead of records when the report has none.
QWidget* makeDeliveriesEmpty(const QString& text) {
    // Made without a parent, like the delivery records, because the row list that asked for it
    // puts it in place.
    auto* empty = historyCaption(text, nullptr);
    empty->setTextStyle(WorkspaceTextStyle::body);
    empty->setObjectName(QStringLiteral("deliveriesEmpty"));
    return empty;
}

// One delivery: its output and status, start and end, result and error,
// and a divider before the next.
QWidget* makeDeliveryRecord(const HistoryDeliveryRowView& row) {
    auto* record = new QWidget;
    record->setObjectName(QStringLiteral("deliveryRow:%1").arg(row.id));
    auto* layout = new QVBoxLayout(record);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(historyLabel(row.kindLabel, WorkspaceTheme::font(WorkspaceTextStyle::headline),
                                WorkspaceTheme::primary(), record));
    top->addStretch(1);
    auto* status =
        historyLabel(row.statusLabel, WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                     historyInk(row.statusTone), record);
    status->setObjectName(QStringLiteral("deliveryStatus"));
    top->addWidget(status);
    layout->addLayout(top);
    addHistoryTimes(layout, row.started, row.finished, record);
    if (row.result) {
        layout->addWidget(new DetailPair(QStringLiteral("结果"), *row.result, record));
    }
    if (row.error) {
        layout->addWidget(new DetailBlock(QStringLiteral("错误"), *row.error, record));
    }
    // The divider is part of the record above it, so whether it is there belongs to the row's own
    // data. When a record stops being the last one, its row value changes too.
    if (row.followedByDivider) {
        auto* divider = new QFrame(record);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        layout->addWidget(divider);
    }
    return record;
}

} // namespace

// Builds the lasting widgets with blank or default texts. The rows, the filter options and the
// report card come later, through apply().
HistoryPage::HistoryPage(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions) {
    setObjectName(QStringLiteral("historyPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    layout->addWidget(new WorkspacePageHeader(QStringLiteral("报告记录"),
                                              QStringLiteral("阅读报告，或查看抓取、分析与推送的运行过程。"),
                                              std::nullopt, this));
    m_tabs = new WorkspaceTabs(this);
    m_tabs->setObjectName(QStringLiteral("historyTabs"));
    layout->addWidget(m_tabs);
    // The tab's value is turned back into the enum, and text that matches no tab is ignored. The
    // handler does not turn the page itself; the stack follows when apply() receives the new
    // selection.
    connect(m_tabs, &WorkspaceTabs::activated, this, [this](const QString& value) {
        if (const auto tab = enumFromText<ReportHistoryTab>(stateText(value))) {
            m_actions.reports.selectTab(*tab);
        }
    });

    // Has to exist before the pages are built, because buildRuns() uses it as the parent of its
    // scroll area.
    m_tabPages = new QStackedWidget(this);
    auto* split = new QSplitter(Qt::Horizontal, m_tabPages);
    split->setObjectName(QStringLiteral("historySplit"));
    split->setChildrenCollapsible(false);
    split->addWidget(buildReportList());
    split->addWidget(buildReader());
    // Extra width goes to the reader while the list keeps its size, within the limits set in
    // buildReportList().
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // The list's 230 lies inside its allowed range of 226 to 276, so the opening split is not
    // pushed to a limit.
    split->setSizes({230, 800});
    m_tabPages->addWidget(split);
    // The split is page 0 and the runs are page 1. apply() picks between them by these numbers, so
    // the order must stay.
    m_tabPages->addWidget(buildRuns());
    layout->addWidget(m_tabPages, 1);
}

HistoryPage::~HistoryPage() = default;

QWidget* HistoryPage::buildReportList() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("reportListPane"));
    // The 16 is the right margin set below, so the list itself gets between 210 and 260 px.
    pane->setMinimumWidth(210 + 16);
    pane->setMaximumWidth(260 + 16);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->setSpacing(14);

    auto* barLayout = makeHistoryBar(pane);
    auto* bar = barLayout->parentWidget();
    barLayout->setSpacing(8);
    m_filter = new QComboBox(bar);
    m_filter->setObjectName(QStringLiteral("reportFilter"));
    m_filter->setAccessibleName(QStringLiteral("推送状态"));
    // The options arrive later, in apply(), so the box follows its contents at every change and
    // not just when it is first shown.
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // QComboBox emits activated only for a choice made by the user, so setting the index from
    // apply() does not come back here as a new filter.
    connect(m_filter, &QComboBox::activated, this, [this](int index) {
        if (const auto filter =
                enumFromText<ReportDeliveryFilter>(stateText(m_filter->itemData(index).toString()))) {
            letRun(m_actions.reports.selectFilter(*filter));
        }
    });
    m_filteredCount = historyCaption(QString(), bar);
    m_filteredCount->setObjectName(QStringLiteral("filteredCount"));
    barLayout->addWidget(m_filter);
    barLayout->addStretch(1);
    barLayout->addWidget(m_filteredCount);
    layout->addWidget(bar);

    m_listStack = new QStackedWidget(pane);
    m_listEmpty = new WorkspaceEmptyState(QStringLiteral("暂无符合条件的报告"), QStringLiteral("doc.text"),
                                          std::nullopt, m_listStack);
    m_listEmpty->setObjectName(QStringLiteral("reportListEmpty"));
    // Created without a parent because historyScroll() hands it to the scroll area.
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("reportRows"));
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    // The row list gets a layout to itself, apart from the stretch added after it. That stretch
    // holds a short list at the top of the pane.
    auto* rowList = new QVBoxLayout;
    rowList->setSpacing(6);
    rowsLayout->addLayout(rowList);
    m_rows = std::make_unique<RowList>(rowList);
    rowsLayout->addStretch(1);
    // The empty note is page 0 and the scrolled rows are page 1, as apply() expects.
    m_listStack->addWidget(m_listEmpty);
    m_listStack->addWidget(historyScroll(rows, QStringLiteral("reportListScroll"), m_listStack));
    layout->addWidget(m_listStack, 1);

    m_loadMore = new WorkspaceButton(QStringLiteral("加载更早的报告"), WorkspaceButtonKind::standard, pane);
    m_loadMore->setObjectName(QStringLiteral("loadMoreReports"));
    m_loadMore->hide();
    // The argument true asks for one more page of older reports, whereas loadForKey() passes false
    // to load from the start.
    connect(m_loadMore, &QPushButton::clicked, this,
            [this] { letRun(m_actions.reports.loadReportHistory(true)); });
    layout->addWidget(m_loadMore, 0, Qt::AlignLeft);
    m_footer = historyCaption(QString(), pane);
    m_footer->setObjectName(QStringLiteral("reportListFooter"));
    layout->addWidget(m_footer);
    return pane;
}

QWidget* HistoryPage::buildReader() {
    auto* pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("readerPane"));
    // The 20 is the left margin set below, which leaves the reader at least 390 px.
    pane->setMinimumWidth(390 + 20);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(20, 0, 0, 0);
    m_readerStack = new QStackedWidget(pane);
    paneLayout->addWidget(m_readerStack);

    m_readerEmpty =
        new WorkspaceEmptyState(QStringLiteral("选择一份报告开始阅读"),
                                QStringLiteral("doc.text.magnifyingglass"), std::nullopt, m_readerStack);
    m_readerEmpty->setObjectName(QStringLiteral("readerEmpty"));
    // Page 0 is the empty note; the page with header, frame and deliveries is added last as page
    // 1. applyReader() switches by these numbers.
    m_readerStack->addWidget(m_readerEmpty);

    auto* shown = new QWidget(m_readerStack);
    auto* layout = new QVBoxLayout(shown);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* headerLayout = makeHistoryBar(shown);
    auto* header = headerLayout->parentWidget();
    headerLayout->setSpacing(12);
    m_readerTitle = historyLabel(QString(), WorkspaceTheme::systemFont(16, QFont::DemiBold),
                                 WorkspaceTheme::primary(), header);
    m_readerTitle->setObjectName(QStringLiteral("readerTitle"));
    // Ignoring the title's preferred width keeps a long title from widening the pane or pushing
    // out the PDF button.
    m_readerTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The shown text is cut to the label's width, so it has to be cut again at each resize;
    // eventFilter() does that.
    m_readerTitle->installEventFilter(this);
    headerLayout->addWidget(m_readerTitle, 1);
    m_openPDF = new WorkspaceButton(QStringLiteral("打开 PDF"), WorkspaceButtonKind::standard, header);
    m_openPDF->setObjectName(QStringLiteral("openReportPDF"));
    m_openPDF->setSymbol(QStringLiteral("arrow.up.right.square"));
    // The path is read from m_view at the moment of the click, so the one connection made here
    // serves whichever report is shown then.
    connect(m_openPDF, &QPushButton::clicked, this, [this] {
        if (m_view.reader.pdfPath) {
            m_actions.desktop.openStoredFile(*m_view.reader.pdfPath);
        }
    });
    headerLayout->addWidget(m_openPDF);
    layout->addWidget(header);

    m_readerFrame = new WorkspaceRoundedBox(shown);
    m_readerFrame->setObjectName(QStringLiteral("readerFrame"));
    m_readerFrame->setFill(WorkspaceTheme::surface());
    m_readerFrame->setStroke(WorkspaceTheme::border());
    m_readerFrame->setCornerRadius(8);
    auto* frameLayout = new QVBoxLayout(m_readerFrame);
    // One pixel is left free on each side so that the report card does not cover the frame's
    // outline.
    frameLayout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_readerFrame, 1);

    m_deliveryDisclosure = new WorkspaceDisclosure(QString(), shown);
    m_deliveryDisclosure->setObjectName(QStringLiteral("deliveryDisclosure"));
    auto* box = new WorkspaceGroupBox(QStringLiteral("投递记录"));
    box->setObjectName(QStringLiteral("deliveryBox"));
    auto* deliveries = new QVBoxLayout;
    deliveries->setSpacing(12);
    box->contentLayout()->addLayout(deliveries);
    m_deliveries = std::make_unique<RowList>(deliveries);
    auto* scroll = historyScroll(box, QStringLiteral("deliveryScroll"), m_deliveryDisclosure);
    // A long delivery record scrolls inside 230 px, so opening it cannot take the whole height
    // from the report above.
    scroll->setMaximumHeight(230);
    m_deliveryDisclosure->contentLayout()->addWidget(scroll);
    layout->addWidget(m_deliveryDisclosure);
    m_readerStack->addWidget(shown);
    return pane;
}

// The runs have no stack of their own: the empty note and the panels share one column, and
// applyRuns() shows the note only while there are no runs.
QWidget* HistoryPage::buildRuns() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("runList"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* headerLayout = makeHistoryBar(content);
    auto* header = headerLayout->parentWidget();
    headerLayout->addWidget(historyCaption(QStringLiteral("最近运行"), header));
    headerLayout->addStretch(1);
    m_runsCount = historyCaption(QString(), header);
    m_runsCount->setObjectName(QStringLiteral("runsCount"));
    headerLayout->addWidget(m_runsCount);
    layout->addWidget(header);
    m_runsEmpty = new WorkspaceEmptyState(QStringLiteral("还没有运行记录"),
                                          QStringLiteral("clock.arrow.circlepath"), std::nullopt, content);
    m_runsEmpty->setObjectName(QStringLiteral("runsEmpty"));
    layout->addWidget(m_runsEmpty);
    auto* runs = new QVBoxLayout;
    runs->setSpacing(14);
    layout->addLayout(runs);
    m_runs = std::make_unique<RowList>(runs);
    layout->addStretch(1);
    return historyScroll(content, QStringLiteral("runScroll"), m_tabPages);
}

// Takes a complete view each time, not a change. If the chosen report moves from 7 to 9, the rows
// differ and applyRows() runs, while equal runs are not touched. Plain texts and flags are cheap
// and are set without comparing.
void HistoryPage::apply(const HistoryView& view) {
    // Before the first call m_view holds only default values. A first view that happened to equal
    // them would otherwise leave the tabs, filters and lists unfilled.
    const bool first = !m_applied;
    // The old view is moved out before the new one is copied in, so the argument must not refer to
    // m_view itself. m_view is current before any widget is touched, which matters to handlers
    // such as the title's resize.
    const auto previous = std::move(m_view);
    m_view = view;
    m_applied = true;
    {
        // Signals are held back while the tabs are filled from the state, so this cannot return to
        // the activated handler as if the user had chosen a tab.
        const QSignalBlocker blockTabs(m_tabs);
        if (first || previous.tabs != view.tabs) {
            m_tabs->setOptions(view.tabs);
        }
        m_tabs->setSelection(view.selectedTab);
    }
    m_tabPages->setCurrentIndex(view.showsRuns ? 1 : 0);
    {
        const QSignalBlocker blockFilter(m_filter);
        if (first || previous.filters != view.filters) {
            m_filter->clear();
            for (const auto& option : view.filters) {
                m_filter->addItem(option.title, option.value);
            }
        }
        // Clearing the box loses its index, so this has to follow the refill. A value that is not
        // among the options gives -1, which leaves the box with nothing chosen.
        m_filter->setCurrentIndex(m_filter->findData(view.selectedFilter));
    }
    m_filteredCount->setText(view.filteredCount);
    m_listEmpty->setTitle(view.listEmptyTitle);
    m_listStack->setCurrentIndex(view.rows.empty() ? 0 : 1);
    if (first || previous.rows != view.rows) {
        applyRows(view.rows);
    }
    m_loadMore->setVisible(view.showsLoadMore);
    m_loadMore->setText(view.loadMoreTitle);
    m_loadMore->setEnabled(view.loadMoreEnabled);
    m_footer->setText(view.footer);
    applyReader(view.reader);
    // The records and the empty text together decide the lines in the box, so a change in either
    // one refreshes it.
    if (first || previous.reader.deliveries != view.reader.deliveries ||
        previous.reader.deliveriesEmptyText != view.reader.deliveriesEmptyText) {
        applyDeliveries(view.reader);
    }
    if (first || previous.runs != view.runs || previous.runsCount != view.runsCount) {
        applyRuns(view);
    }
}

// Rows are matched by report id, and the function given last makes the button for a row that needs
// one. Its position argument is not used.
void HistoryPage::applyRows(const std::vector<HistoryReportRowView>& rows) {
    m_rows->update(
        rows, [](const HistoryReportRowView& row) { return QString::number(row.id); },
        [this](const HistoryReportRowView& row, std::size_t) {
            auto* button = new HistoryReportRowButton(row, this);
            // The click comes after this function has returned, so the handler keeps a copy of the
            // id and not the row reference.
            const auto id = row.id;
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { letRun(m_actions.reports.selectReport(id)); });
            return button;
        });
}

// Runs at every apply(), and again from showEvent() when the card has to be rebuilt. It must
// therefore work both with and without an existing card.
void HistoryPage::applyReader(const HistoryReaderView& reader) {
    m_readerStack->setCurrentIndex(reader.hasReport ? 1 : 0);
    m_readerEmpty->setTitle(reader.emptyTitle);
    // The page with the report keeps its last texts and card; they are out of sight until a view
    // with a report arrives.
    if (!reader.hasReport) {
        return;
    }
    // The label may not have been laid out yet, so at least 120 px is assumed. A label still 100
    // px wide gets text cut for 120, and once the layout makes it 300 the resize cuts the full
    // title again for 300.
    const auto elided = m_readerTitle->fontMetrics().elidedText(reader.title, Qt::ElideRight,
                                                                std::max(m_readerTitle->width(), 120));
    m_readerTitle->setText(elided);
    // The tooltip carries the whole title, since the label may show only its start.
    m_readerTitle->setToolTip(reader.title);
    // Showing or hiding the button changes the room left for the title, and the resize that
    // follows cuts the title again.
    m_openPDF->setVisible(reader.pdfPath.has_value());
    m_deliveryDisclosure->setTitle(reader.deliveryTitle);
    if (m_reader == nullptr) {
        // The reader is made when the user first reads a report.
        m_reader = new ReportReaderCard(m_readerFrame);
        m_readerFrame->layout()->addWidget(m_reader);
        connect(m_reader, &ReportReaderCard::webLinkActivated, this,
                [this](const QUrl& url) { m_actions.desktop.openWebAddress(url); });
    }
    // Comes after the card is made and connected, so a new card and an existing one are filled by
    // the same line.
    m_reader->setHTML(reader.html);
}

// Starts from the full title in m_view and not from the label's text, which may already be cut;
// otherwise a wider label could never get its lost words back. The floor of 1 keeps the width
// positive.
void HistoryPage::elideReaderTitle() {
    const auto& title = m_view.reader.title;
    m_readerTitle->setText(
        m_readerTitle->fontMetrics().elidedText(title, Qt::ElideRight, std::max(m_readerTitle->width(), 1)));
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event) {
    // One line, cut to the room the header leaves.
    if (watched == m_readerTitle && event->type() == QEvent::Resize) {
        elideReaderTitle();
    }
    // The resize is only observed here: it goes on to the base class, so the label still handles
    // it.
    return QWidget::eventFilter(watched, event);
}

// Turns the deliveries into one list of lines. Three records give three lines keyed by their ids;
// if the empty text is set, it gives a single line keyed "none" and any records are left out.
void HistoryPage::applyDeliveries(const HistoryReaderView& reader) {
    std::vector<HistoryDeliveryLine> lines;
    if (reader.deliveriesEmptyText) {
        lines.push_back({std::nullopt, *reader.deliveriesEmptyText});
    } else {
        for (const auto& row : reader.deliveries) {
            lines.push_back({row, {}});
        }
    }
    m_deliveries->update(lines, historyDeliveryLineKey, [](const HistoryDeliveryLine& line, std::size_t) {
        return line.record ? makeDeliveryRecord(*line.record) : makeDeliveriesEmpty(line.emptyText);
    });
}

void HistoryPage::applyRuns(const HistoryView& view) {
    m_runsCount->setText(view.runsCount);
    m_runsEmpty->setTitle(view.runsEmptyTitle);
    // The note and the panels share a column, so the note has to be hidden as soon as there is one
    // run.
    m_runsEmpty->setVisible(view.runs.empty());
    // A run whose row is unchanged keeps its panel, opened or not.
    m_runs->update(
        view.runs, [](const HistoryRunRowView& run) { return QString::number(run.id); },
        [this](const HistoryRunRowView& run, std::size_t) { return makeRunPanel(run); });
}

// Builds the panel complete, body included, even while it is closed. Nothing in it is updated
// later, so its open state has to be kept outside it, in m_openRuns.
QWidget* HistoryPage::makeRunPanel(const HistoryRunRowView& run) {
    auto* panel = new WorkspacePanel(std::nullopt);
    panel->setObjectName(QStringLiteral("runPanel:%1").arg(run.id));
    auto* disclosure = new WorkspaceDisclosure(QString(), panel);
    disclosure->setObjectName(QStringLiteral("runDisclosure"));
    auto* label = new QWidget(disclosure);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(historyLabel(run.kindLabel, WorkspaceTheme::systemFont(14, QFont::Medium),
                                  WorkspaceTheme::primary(), label));
    texts->addWidget(historyCaption(run.startedShort, label));
    labelLayout->addLayout(texts);
    labelLayout->addStretch(1);
    auto* badge = new WorkspaceBadge(run.statusLabel, historyInk(run.statusTone), label);
    badge->setObjectName(QStringLiteral("runStatus"));
    labelLayout->addWidget(badge);
    disclosure->setLabelWidget(label);

    // If the user has opened run 12 and its row then changes, the new panel finds 12 in the set
    // and starts open.
    keepHistoryOpenState(disclosure, m_openRuns, run.id, this);

    auto* body = new QWidget(disclosure);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 14, 0, 0);
    layout->setSpacing(6);
    addHistoryTimes(layout, run.started, run.finished, body);
    if (run.analysisResult) {
        layout->addWidget(new DetailPair(QStringLiteral("分析结果"), *run.analysisResult, body));
    }
    if (run.fullTextRead) {
        layout->addWidget(new DetailPair(QStringLiteral("全文阅读"), *run.fullTextRead, body));
    }
    auto* diagnostics = buildRunDiagnostics(run, body);
    // This layout exists only to add space: its 6 px top margin and the 6 px spacing of the body
    // put the diagnostics 12 px below the line above.
    auto* diagnosticsBox = new QVBoxLayout;
    diagnosticsBox->setContentsMargins(0, 6, 0, 0);
    diagnosticsBox->addWidget(diagnostics);
    layout->addLayout(diagnosticsBox);
    if (run.error) {
        layout->addWidget(new DetailBlock(QStringLiteral("错误"), *run.error, body));
    }
    disclosure->contentLayout()->addWidget(body);
    panel->contentLayout()->addWidget(disclosure);
    return panel;
}

// Always returns a disclosure, even when the run has neither a model nor jobs to put in it.
WorkspaceDisclosure* HistoryPage::buildRunDiagnostics(const HistoryRunRowView& run, QWidget* body) {
    auto* diagnostics = new WorkspaceDisclosure(QStringLiteral("诊断详情"), body);
    diagnostics->setObjectName(QStringLiteral("runDiagnostics"));
    diagnostics->titleLabel()->setTextStyle(WorkspaceTextStyle::caption);
    // The diagnostics have a set of their own, so closing the run does not forget that they were
    // open inside it.
    keepHistoryOpenState(diagnostics, m_openDiagnostics, run.id, this);
    if (run.model) {
        diagnostics->contentLayout()->addWidget(
            new DetailPair(QStringLiteral("实际模型"), *run.model, diagnostics));
    }
    buildRunJobs(diagnostics, run);
    return diagnostics;
}

// Adds nothing when the run has no jobs, so the heading never stands alone.
void HistoryPage::buildRunJobs(WorkspaceDisclosure* diagnostics, const HistoryRunRowView& run) {
    if (!run.jobs.empty()) {
        auto* jobs = new QWidget(diagnostics);
        jobs->setObjectName(QStringLiteral("runJobs"));
        auto* jobsLayout = new QVBoxLayout(jobs);
        jobsLayout->setContentsMargins(0, 0, 0, 0);
        jobsLayout->setSpacing(6);
        jobsLayout->addWidget(historyLabel(QStringLiteral("论文执行"),
                                           WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                                           WorkspaceTheme::secondary(), jobs));
        for (const auto& job : run.jobs) {
            auto* row = new QHBoxLayout;
            auto* number = historyCaption(job.number, jobs);
            // A fixed width for the number makes the text columns of all jobs start at the same
            // place.
            number->setFixedWidth(28);
            row->addWidget(number, 0, Qt::AlignTop);
            auto* column = new QVBoxLayout;
            column->setSpacing(2);
            column->addWidget(historyLabel(job.status,
                                           WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                                           WorkspaceTheme::primary(), jobs));
            // The request text is always present and is wrapped in an optional only so that it
            // fits the same list. A job with a model and an error but no source shows three lines:
            // model, requests, error.
            for (const auto& line :
                 {job.model, job.source, std::optional<QString>(job.requests), job.error}) {
                if (line) {
                    auto* text = historyCaption(*line, jobs);
                    text->setWordWrap(true);
                    column->addWidget(text);
                }
            }
            row->addLayout(column, 1);
            jobsLayout->addLayout(row);
        }
        diagnostics->contentLayout()->addWidget(jobs);
    }
}

// A hidden page only remembers the key; showEvent() does the loading later. An empty key is valid
// and counts as a key of its own.
void HistoryPage::setWorkflowKey(const std::optional<std::string>& workflowID) {
    m_workflowKey = workflowID;
    if (isVisible()) {
        loadForKey();
    }
}

void HistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every showing loads once more with the current page size.
    if (!event->spontaneous()) {
        // Without this reset loadForKey() would return at once for a key it has already loaded.
        // Spontaneous events come from the window system and are left out, so they start no load.
        m_loadedKey.reset();
        loadForKey();
        // The web engine starts on the first idle turn after the page is
        // drawn, while the user looks at the list: the first report opened
        // then finds it running. Until the history is first visited the
        // program holds none of it.
        if (!ReportReaderCard::engineStarted()) {
            QTimer::singleShot(0, this, [] { ReportReaderCard::startEngine(); });
        }
        // Back from the tray: the reader let go of is made again, on a
        // turn of its own once the window is drawn.
        if (m_reader == nullptr && m_applied && m_view.reader.hasReport) {
            QTimer::singleShot(0, this, [this] {
                // Everything is checked again because a turn of the event loop has passed: apply()
                // may have made the card, the page may be hidden again, or the report may be gone.
                // The current m_view is used, not a copy from before.
                if (m_reader == nullptr && isVisible() && m_view.reader.hasReport) {
                    applyReader(m_view.reader);
                }
            });
        }
    }
}

void HistoryPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The window closed to the tray, where the program waits all day: the
    // reader's page, its profile and its renderer process are let go, and
    // so is the engine's kept profile.
    if (!event->spontaneous() && !window()->isVisible()) {
        releaseReader();
        ReportReaderCard::releaseEngine();
    }
}

void HistoryPage::releaseReader() {
    if (m_reader == nullptr) {
        return;
    }
    // Deletion waits for the event loop because this runs inside a hide event. Hiding the card
    // keeps it out of sight until then, and clearing the pointer at once lets applyReader() make a
    // new card without waiting for the old one to go.
    m_reader->hide();
    m_reader->deleteLater();
    m_reader = nullptr;
}

void HistoryPage::loadForKey() {
    // m_loadedKey is an optional around an optional: unset means nothing has been loaded, while
    // set but empty means the load was for no workflow. After loading "a", setting "a" again
    // returns here and setting "b" loads.
    if (m_loadedKey && *m_loadedKey == m_workflowKey) {
        return;
    }
    // Recorded before the load starts, so a second call with the same key does not start another
    // one while the first is running. It also stays recorded if the load fails; showing the page
    // again clears it.
    m_loadedKey = m_workflowKey;
    letRun(m_actions.reports.loadReportHistory(false));
}

} // namespace vellicor
