/*
 * Builds the dashboard once as a fixed tree of widgets, then rewrites their contents each time
 * apply() is handed a new DashboardView. The build methods create the sections with mostly empty
 * labels and connect the buttons to m_actions; the apply methods fill in texts, visibility and
 * enabled states. Button presses do not change the shown state here: they go out through m_actions
 * or failureQueueToggled, and a later view brings the result. m_view keeps what is on screen, for
 * comparison with the next view and for handlers that look up their target when pressed. Between
 * views, a single-shot timer moves the elapsed text on while a run is active and the page is
 * visible.
 */
#include "Views/Dashboard/DashboardPage.h"

#include "Shell/LetRun.h"
#include "Shell/RootFrame.h"
#include "Shell/RowList.h"
#include "Shell/ShellOperations.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"
#include "State/DesktopServices.h"
#include "State/NavigationConcern.h"
#include "State/PaperBrowser.h"
#include "State/ReportHistory.h"
#include "State/RetryOperations.h"
#include "State/StateTimer.h"
#include "State/StateTimers.h"
#include "Views/Dashboard/DashboardPresenter.h"

#include <cmath>
#include <utility>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellicor {

namespace {

// A button drawn only by its children: a counter tile, a report's title.
// The whole rectangle takes the press.
class DashboardPressArea final : public QAbstractButton {
public:
    explicit DashboardPressArea(QWidget* parent = nullptr)
        : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // Focus comes by Tab and not by a click, so a mouse press leaves no ring behind on the
        // tile or title.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // Only the keyboard focus is drawn here: a ring inside the edge.
    void paintEvent(QPaintEvent* event) override {
        static_cast<void>(event);
        // Without focus nothing is painted, not even a background, so the area shows whatever lies
        // beneath it and its child labels.
        if (!hasFocus()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(WorkspaceTheme::focusRingPen(palette()));
        painter.setBrush(Qt::NoBrush);
        // The ring is moved in by 2 px on each side, which leaves room for the outer half of the
        // pen: an area of 100 by 60 gets a ring of 96 by 56 starting at (2, 2).
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
};

// A 1-pixel rule in the border colour, across or along the layout.
class DashboardRule final : public QWidget {
public:
    DashboardRule(Qt::Orientation orientation, QWidget* parent = nullptr)
        : QWidget(parent) {
        // The thickness is fixed and the length expands, so the layout decides how long the rule
        // gets: a horizontal one fills the width it is given, a vertical one the height.
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            setFixedWidth(1);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        static_cast<void>(event);
        QPainter painter(this);
        // The colour is resolved against the palette at each paint rather than stored, so a
        // changed palette shows at the next repaint.
        painter.fillRect(rect(), WorkspaceTheme::border().resolved(palette()));
    }
};

// Makes a label with no text yet; apply() fills it. The ink is set only for secondary text, so a
// primary label keeps the default ink of WorkspaceLabel.
WorkspaceLabel* dashboardLabel(WorkspaceTextStyle style, bool secondary, QWidget* parent) {
    auto* label = new WorkspaceLabel(QString(), style, parent);
    if (secondary) {
        label->setInk(WorkspaceTheme::secondary());
    }
    return label;
}

// The variant for sizes and weights outside the named text styles. This constructor takes the ink
// directly, so both cases pass one.
WorkspaceLabel* dashboardLabel(const QFont& font, bool secondary, QWidget* parent) {
    return new WorkspaceLabel(QString(), font,
                              secondary ? WorkspaceTheme::secondary() : WorkspaceTheme::primary(), parent);
}

WorkspaceButton* dashboardLink(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new WorkspaceButton(text, WorkspaceButtonKind::link, parent);
    button->setObjectName(name);
    return button;
}

// The trend's columns, made again on every change of the trend.
void deleteLayoutItems(QLayout* layout) {
    // takeAt(0) gives null once the layout is empty, which ends the loop. Only widgets placed
    // directly in the layout are dealt with; the contents of a nested layout would stay behind, so
    // the layout passed in has to be a flat one, as the trend's is.
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // Taken out of the page at once (a search of the page no longer
            // finds it) but deleted later, as a press may still be on its way.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // A layout item does not own its widget, so deleting the item here leaves the widget to
        // the deleteLater() above.
        delete item;
    }
}

// A row of the failure list: the paper and whether its button may be
// pressed, so a row is made again when either changes.
struct DashboardFailureListRow {
    DashboardFailureRowView paper;
    // Part of the comparison below: if the same papers arrive with their actions switched from
    // disabled to enabled, each row counts as changed and gets a new button in the right state.
    bool actionsEnabled = false;
    bool operator==(const DashboardFailureListRow&) const = default;
};

// Writes a label only when its text differs. apply() passes through here for nearly every label on
// each new view, so the ones that did not change are left alone.
void setLabelText(WorkspaceLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace

// Builds all sections at once, empty and in their order from top to bottom. Nothing is read from
// the application state here; the page has no content of its own until the first apply().
DashboardPage::DashboardPage(Actions actions, StateTimers& timers, NowFunction now, QWidget* parent)
    : QWidget(parent)
    , m_actions(actions)
    , m_timers(timers)
    , m_now(std::move(now)) {
    setObjectName(QStringLiteral("dashboardPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(22);
    layout->addWidget(buildHeader());
    layout->addWidget(buildMetrics());
    auto* runRow = new QHBoxLayout;
    runRow->setSpacing(20);
    // Equal stretch gives both panels the same width, while the top alignment lets each keep its
    // own height instead of growing to match the taller one.
    runRow->addWidget(buildRunPanel(), 1, Qt::AlignTop);
    runRow->addWidget(buildSchedulePanel(), 1, Qt::AlignTop);
    layout->addLayout(runRow);
    layout->addWidget(buildFailureBox());
    layout->addWidget(buildLowerRow());
    layout->addWidget(buildFirstSteps());
    layout->addWidget(buildFooter());
    layout->addStretch(1);
}

// Members are destroyed before the QWidget base deletes the child widgets, so the row lists go
// while the layouts they were given still exist. RowList is a complete type here, which deleting
// one needs.
DashboardPage::~DashboardPage() = default;

QWidget* DashboardPage::buildHeader() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    m_header = new WorkspacePageHeader(QStringLiteral("仪表盘"), std::nullopt, std::nullopt, row);
    layout->addWidget(m_header, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    m_fetchButton = new WorkspaceButton(QStringLiteral("抓取新文献"), WorkspaceButtonKind::standard, row);
    m_fetchButton->setObjectName(QStringLiteral("fetchButton"));
    m_fetchButton->setSymbol(QStringLiteral("arrow.down.to.line"));
    m_reportButton =
        new WorkspaceButton(QStringLiteral("生成并推送报告"), WorkspaceButtonKind::prominent, row);
    m_reportButton->setObjectName(QStringLiteral("reportButton"));
    m_reportButton->setSymbol(QStringLiteral("play"));
    layout->addWidget(m_fetchButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_reportButton, 0, Qt::AlignVCenter);
    // The page is the context object of the connection, so the connection ends with the page. The
    // buttons' texts and enabled states come from the view, so a press does not disable anything
    // by itself.
    connect(m_fetchButton, &QPushButton::clicked, this, [this] { m_actions.shell.runFetchNow(); });
    connect(m_reportButton, &QPushButton::clicked, this, [this] { m_actions.shell.runDigestNow(); });
    return row;
}

// Builds the strip of counter tiles. The labels are kept in m_tiles, and the tile at an index
// shows and opens whatever the view holds at the same index, so the order of the view's tiles
// decides the order on screen.
QWidget* DashboardPage::buildMetrics() {
    auto* strip = new WorkspaceRoundedBox(this);
    strip->setObjectName(QStringLiteral("metricStrip"));
    strip->setFill(WorkspaceTheme::surface());
    strip->setStroke(WorkspaceTheme::border());
    strip->setCornerRadius(10);
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        // A rule goes before each tile except the first, so n tiles get n - 1 rules and none
        // stands at the outer edge. The box around it keeps the rule 18 px away from the top and
        // bottom of the strip.
        if (index > 0) {
            auto* rule = new DashboardRule(Qt::Vertical, strip);
            auto* ruleBox = new QVBoxLayout;
            ruleBox->setContentsMargins(0, 18, 0, 18);
            ruleBox->addWidget(rule);
            layout->addLayout(ruleBox);
        }
        auto& tile = m_tiles[index];
        auto* button = new DashboardPressArea(strip);
        button->setObjectName(QStringLiteral("metricTile%1").arg(index));
        auto* column = new QVBoxLayout(button);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(11);
        tile.title = dashboardLabel(WorkspaceTextStyle::caption, true, button);
        auto* valueRow = new QHBoxLayout;
        valueRow->setSpacing(4);
        tile.value = dashboardLabel(WorkspaceTheme::systemFont(32, QFont::DemiBold), false, button);
        // A long figure shrinks to 65 % of its size before it is cut.
        tile.value->setMinimumScale(0.65);
        tile.unit = dashboardLabel(WorkspaceTextStyle::caption, true, button);
        valueRow->addWidget(tile.value, 0, Qt::AlignBaseline);
        valueRow->addWidget(tile.unit, 0, Qt::AlignBaseline);
        valueRow->addStretch(1);
        tile.detail = dashboardLabel(WorkspaceTextStyle::caption, true, button);
        tile.detail->setWordWrap(true);
        // Room for two lines and 2 px to spare: with a line spacing of 15 px the limit is 32 px.
        // Longer text wraps but does not make the whole strip taller.
        tile.detail->setMaximumHeight(tile.detail->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(tile.title);
        column->addLayout(valueRow);
        column->addWidget(tile.detail);
        column->addStretch(1);
        // The labels cover most of the button. Unless they let mouse events through, a press on
        // the figure or the title would land on a label instead of the button.
        for (auto* label : {tile.title, tile.value, tile.unit, tile.detail}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        tile.button = button;
        layout->addWidget(button, 1);
        // The index is captured by value because the loop variable is gone by the time of a press.
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            // The tile's target is looked up at the press and not when the tile is built, so it
            // follows the view applied last. A tile opens either the completed reports or the
            // papers under its own filter.
            const auto& view = m_view.tiles[index];
            if (view.opensReports) {
                letRun(m_actions.reports.showReports(ReportDeliveryFilter::completed, std::nullopt));
            } else {
                letRun(m_actions.papers.showPapers(view.paperFilter));
            }
        });
    }
    return strip;
}

// Builds the run panel with the lines for both of its states, active and idle, in one column.
// applyRun() decides which of them are visible, so no widget is made or deleted when a run starts
// or ends.
QWidget* DashboardPage::buildRunPanel() {
    auto* panel = new WorkspacePanel(std::nullopt, this);
    panel->setObjectName(QStringLiteral("runPanel"));
    auto* content = panel->contentLayout();
    content->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(new WorkspaceLabel(QStringLiteral("运行状态"), WorkspaceTextStyle::headline, panel));
    header->addStretch(1);
    m_runBadge = new WorkspaceBadge(QString(), WorkspaceTheme::accent(), panel);
    m_runBadge->setObjectName(QStringLiteral("runBadge"));
    header->addWidget(m_runBadge);
    content->addLayout(header);

    auto* body = new QWidget(panel);
    // Hidden lines take no room in a layout. The minimum height keeps the panel from collapsing
    // when the switch between active and idle leaves only a line or two visible.
    body->setMinimumHeight(105);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(8);
    m_runTitle = dashboardLabel(WorkspaceTheme::systemFont(22, QFont::Medium), false, body);
    m_runTitle->setObjectName(QStringLiteral("runTitle"));
    m_runTitle->setWordWrap(true);
    m_elapsed = dashboardLabel(WorkspaceTextStyle::callout, true, body);
    m_elapsed->setObjectName(QStringLiteral("runElapsed"));
    // The bar and its text sit in a widget of their own so that applyRun() can show or hide both
    // with one call.
    m_progressRow = new QWidget(body);
    auto* progressLayout = new QVBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    m_progressBar = new QProgressBar(m_progressRow);
    m_progressBar->setObjectName(QStringLiteral("runProgress"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    m_progressText = dashboardLabel(WorkspaceTextStyle::caption, true, m_progressRow);
    m_progressText->setObjectName(QStringLiteral("runProgressText"));
    progressLayout->addWidget(m_progressBar);
    progressLayout->addWidget(m_progressText);
    m_spinner = new WorkspaceSpinner(WorkspaceControlSize::small, body);
    m_spinner->setObjectName(QStringLiteral("runSpinner"));
    m_batchLine = dashboardLabel(WorkspaceTextStyle::callout, true, body);
    m_batchLine->setObjectName(QStringLiteral("runBatchLine"));
    m_batchLine->setWordWrap(true);
    m_latestFetchLine = dashboardLabel(WorkspaceTextStyle::caption, true, body);
    m_latestFetchLine->setObjectName(QStringLiteral("runLatestFetch"));
    bodyLayout->addWidget(m_runTitle);
    bodyLayout->addWidget(m_elapsed);
    bodyLayout->addWidget(m_progressRow);
    bodyLayout->addWidget(m_spinner, 0, Qt::AlignLeft);
    bodyLayout->addWidget(m_batchLine);
    bodyLayout->addWidget(m_latestFetchLine);
    bodyLayout->addStretch(1);
    content->addWidget(body);

    auto* footer = new QHBoxLayout;
    m_runFooter = dashboardLabel(WorkspaceTextStyle::caption, true, panel);
    m_runFooter->setObjectName(QStringLiteral("runFooter"));
    footer->addWidget(m_runFooter);
    footer->addStretch(1);
    auto* showRuns = dashboardLink(QStringLiteral("查看运行记录 →"), QStringLiteral("showRunsButton"), panel);
    footer->addWidget(showRuns);
    content->addLayout(footer);
    connect(showRuns, &QPushButton::clicked, this, [this] { m_actions.reports.showRunHistory(); });
    return panel;
}

// Builds one row for each entry of m_scheduleRowViews. The number of rows is fixed here;
// applySchedule() only fills them or hides them all together.
QWidget* DashboardPage::buildSchedulePanel() {
    auto* panel = new WorkspacePanel(std::nullopt, this);
    panel->setObjectName(QStringLiteral("schedulePanel"));
    auto* content = panel->contentLayout();
    content->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(
        new WorkspaceLabel(QStringLiteral("自动运行计划"), WorkspaceTextStyle::headline, panel));
    header->addStretch(1);
    m_editSchedule = dashboardLink(QStringLiteral("编辑计划"), QStringLiteral("editScheduleButton"), panel);
    header->addWidget(m_editSchedule);
    content->addLayout(header);
    connect(m_editSchedule, &QPushButton::clicked, this, [this] { m_actions.frame.openScheduleEditor(); });

    // The rows share one container, so a view without a schedule can hide them, rules included, in
    // one step while the footer below stays.
    m_scheduleRows = new QWidget(panel);
    m_scheduleRows->setObjectName(QStringLiteral("scheduleRows"));
    auto* rowsLayout = new QVBoxLayout(m_scheduleRows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(12);
    for (std::size_t index = 0; index < m_scheduleRowViews.size(); ++index) {
        if (index > 0) {
            rowsLayout->addWidget(new DashboardRule(Qt::Horizontal, m_scheduleRows));
        }
        auto& row = m_scheduleRowViews[index];
        auto* rowLayout = new QHBoxLayout;
        rowLayout->setSpacing(14);
        row.time = dashboardLabel(WorkspaceTheme::systemFont(24, QFont::Medium), false, m_scheduleRows);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        row.title = dashboardLabel(WorkspaceTextStyle::callout, false, m_scheduleRows);
        row.label = dashboardLabel(WorkspaceTextStyle::caption, true, m_scheduleRows);
        row.next = dashboardLabel(WorkspaceTextStyle::caption, true, m_scheduleRows);
        row.next->setObjectName(QStringLiteral("scheduleNext%1").arg(index));
        texts->addWidget(row.title);
        texts->addWidget(row.label);
        texts->addWidget(row.next);
        row.badge = new WorkspaceBadge(QString(), WorkspaceTheme::accent(), m_scheduleRows);
        row.badge->setObjectName(QStringLiteral("scheduleBadge%1").arg(index));
        rowLayout->addWidget(row.time, 0, Qt::AlignVCenter);
        rowLayout->addLayout(texts);
        rowLayout->addStretch(1);
        rowLayout->addWidget(row.badge, 0, Qt::AlignVCenter);
        rowsLayout->addLayout(rowLayout);
    }
    content->addWidget(m_scheduleRows);

    m_scheduleFooter = dashboardLabel(WorkspaceTextStyle::caption, true, panel);
    m_scheduleFooter->setObjectName(QStringLiteral("scheduleFooter"));
    m_scheduleFooter->setWordWrap(true);
    content->addWidget(m_scheduleFooter);
    return panel;
}

// Builds the failure box from three parts: a header that shows whenever the box does, and the
// actions and the list, which show only while the queue is expanded. The rows come later, from
// applyFailures().
QWidget* DashboardPage::buildFailureBox() {
    m_failureBox = new WorkspaceRoundedBox(this);
    m_failureBox->setObjectName(QStringLiteral("failureBox"));
    m_failureBox->setFill(WorkspaceTheme::orange().withOpacity(0.07));
    m_failureBox->setCornerRadius(8);
    auto* layout = new QVBoxLayout(m_failureBox);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new WorkspaceSymbol(QStringLiteral("exclamationmark.circle"), 16,
                                          WorkspaceTheme::primary(), m_failureBox));
    m_failureHeader =
        dashboardLabel(WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium), false, m_failureBox);
    m_failureHeader->setObjectName(QStringLiteral("failureHeader"));
    m_failureBreakdown = dashboardLabel(WorkspaceTextStyle::callout, true, m_failureBox);
    m_failureBreakdown->setObjectName(QStringLiteral("failureBreakdown"));
    m_failureToggle = dashboardLink(QString(), QStringLiteral("failureToggle"), m_failureBox);
    header->addWidget(m_failureHeader);
    header->addWidget(m_failureBreakdown);
    header->addStretch(1);
    header->addWidget(m_failureToggle);
    layout->addLayout(header);
    // The press is only passed on. The page does not expand the list itself; the box opens or
    // closes when a view with a changed expanded value is applied.
    connect(m_failureToggle, &QPushButton::clicked, this, &DashboardPage::failureQueueToggled);

    // The three actions share a container so that applyFailures() can hide or disable them
    // together.
    m_failureActions = new QWidget(m_failureBox);
    auto* actions = new QHBoxLayout(m_failureActions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_retryAnalysis = new WorkspaceButton(QStringLiteral("重新入队分析失败"), WorkspaceButtonKind::standard,
                                          m_failureActions);
    m_retryAnalysis->setObjectName(QStringLiteral("retryAnalysisButton"));
    m_retryDeliveries =
        new WorkspaceButton(QStringLiteral("补发失败报告"), WorkspaceButtonKind::standard, m_failureActions);
    m_retryDeliveries->setObjectName(QStringLiteral("retryDeliveriesButton"));
    m_showAllFailures = dashboardLink(QStringLiteral("查看全部条目 →"),
                                      QStringLiteral("showAllFailuresButton"), m_failureActions);
    actions->addWidget(m_retryAnalysis);
    actions->addWidget(m_retryDeliveries);
    actions->addStretch(1);
    actions->addWidget(m_showAllFailures);
    layout->addWidget(m_failureActions);
    // The empty list asks for all analysis failures to be queued again, by the convention
    // DashboardOperations describes. A row's own button sends a list with just its paper.
    connect(m_retryAnalysis, &QPushButton::clicked, this,
            [this] { letRun(m_actions.retries.retryAnalysisFailures({})); });
    connect(m_retryDeliveries, &QPushButton::clicked, this,
            [this] { letRun(m_actions.retries.retryFailedDeliveries()); });
    connect(m_showAllFailures, &QPushButton::clicked, this,
            [this] { letRun(m_actions.papers.showPapers(PaperPoolFilter::needsAttention)); });

    m_failureList = new QWidget(m_failureBox);
    auto* failureRows = new QVBoxLayout(m_failureList);
    failureRows->setContentsMargins(0, 0, 0, 0);
    failureRows->setSpacing(10);
    // The list works on a layout that belongs to m_failureList. It is made once and kept, since it
    // has to know the rows of the last update to leave unchanged ones in place.
    m_failureRows = std::make_unique<RowList>(failureRows);
    layout->addWidget(m_failureList);
    return m_failureBox;
}

// Builds the trend and the recent reports side by side in one widget, because apply() hides the
// two together while the first steps are shown.
QWidget* DashboardPage::buildLowerRow() {
    m_lowerRow = new QWidget(this);
    m_lowerRow->setObjectName(QStringLiteral("trendAndReports"));
    auto* layout = new QHBoxLayout(m_lowerRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* trend = new WorkspacePanel(QStringLiteral("近 7 天新增文献"), m_lowerRow);
    trend->setObjectName(QStringLiteral("trendPanel"));
    trend->contentLayout()->setSpacing(16);
    auto* totalRow = new QHBoxLayout;
    totalRow->setSpacing(6);
    m_trendTotal = dashboardLabel(WorkspaceTheme::systemFont(26, QFont::DemiBold), false, trend);
    m_trendTotal->setObjectName(QStringLiteral("trendTotal"));
    totalRow->addWidget(m_trendTotal, 0, Qt::AlignBaseline);
    auto* unit = new WorkspaceLabel(QStringLiteral("篇新入库"), WorkspaceTextStyle::caption, trend);
    unit->setInk(WorkspaceTheme::secondary());
    totalRow->addWidget(unit, 0, Qt::AlignBaseline);
    totalRow->addStretch(1);
    trend->contentLayout()->addLayout(totalRow);
    auto* bars = new QWidget(trend);
    bars->setObjectName(QStringLiteral("trendBars"));
    // 104 px, unless the labels with the tallest bar need a few more.
    bars->setMinimumHeight(104);
    // Holds only the day columns, with nothing else in it, because applyTrend() empties the whole
    // layout before filling it.
    m_trendBars = new QHBoxLayout(bars);
    m_trendBars->setContentsMargins(0, 0, 0, 0);
    m_trendBars->setSpacing(12);
    trend->contentLayout()->addWidget(bars);
    layout->addWidget(trend, 1, Qt::AlignTop);

    auto* reports = new WorkspacePanel(std::nullopt, m_lowerRow);
    reports->setObjectName(QStringLiteral("recentReportsPanel"));
    reports->contentLayout()->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(new WorkspaceLabel(QStringLiteral("最近报告"), WorkspaceTextStyle::headline, reports));
    header->addStretch(1);
    auto* allReports =
        dashboardLink(QStringLiteral("全部报告 →"), QStringLiteral("allReportsButton"), reports);
    header->addWidget(allReports);
    reports->contentLayout()->addLayout(header);
    // No report is chosen here, so the list opens with all reports and no selection; the title of
    // a report row passes its ID instead.
    connect(allReports, &QPushButton::clicked, this,
            [this] { letRun(m_actions.reports.showReports(ReportDeliveryFilter::all, std::nullopt)); });
    m_noReports = new WorkspaceLabel(QStringLiteral("尚未生成报告"), WorkspaceTextStyle::body, reports);
    m_noReports->setObjectName(QStringLiteral("noReports"));
    m_noReports->setInk(WorkspaceTheme::secondary());
    m_noReports->setAlignment(Qt::AlignCenter);
    m_noReports->setMinimumHeight(140);
    reports->contentLayout()->addWidget(m_noReports);
    auto* reportRows = new QVBoxLayout;
    reportRows->setSpacing(10);
    reports->contentLayout()->addLayout(reportRows);
    // The rule between reports is made by this function, without a parent, and gets one when it
    // enters the layout. The failure rows differ: they bring their own rule in makeFailureRow().
    m_reportRows = std::make_unique<RowList>(
        reportRows, RowList::Options{[] { return new DashboardRule(Qt::Horizontal); }, false, {}});
    layout->addWidget(reports, 1, Qt::AlignTop);
    return m_lowerRow;
}

// Builds the card that takes the place of the trend and the reports when the view asks for first
// steps.
QWidget* DashboardPage::buildFirstSteps() {
    m_firstSteps = new WorkspacePanel(std::nullopt, this);
    m_firstSteps->setObjectName(QStringLiteral("firstStepsCard"));
    auto* content = m_firstSteps->contentLayout();
    content->setSpacing(12);
    auto* empty = new WorkspaceEmptyState(
        QStringLiteral("从第一组文献开始"), QStringLiteral("books.vertical"),
        QStringLiteral("添加期刊或主题订阅，再抓取文献。自动运行计划可以随时在此调整。"), m_firstSteps);
    empty->setMinimumHeight(150);
    content->addWidget(empty);
    auto* setUp =
        new WorkspaceButton(QStringLiteral("设置文献订阅"), WorkspaceButtonKind::standard, m_firstSteps);
    setUp->setObjectName(QStringLiteral("setUpSubscriptionsButton"));
    content->addWidget(setUp, 0, Qt::AlignHCenter);
    connect(setUp, &QPushButton::clicked, this, [this] {
        // Navigation goes through an update of the shared navigation state, not through a call on
        // a page; only the selected section is changed.
        m_actions.navigation.update(
            [](NavigationState& state) { state.selectedSection = SidebarSection::journals; });
    });
    return m_firstSteps;
}

QWidget* DashboardPage::buildFooter() {
    auto* footer = new QWidget(this);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new DashboardRule(Qt::Horizontal, footer));
    auto* row = new QHBoxLayout;
    m_footerLeft = dashboardLabel(WorkspaceTextStyle::caption, true, footer);
    m_footerLeft->setObjectName(QStringLiteral("footerLeft"));
    m_footerRight = dashboardLabel(WorkspaceTextStyle::caption, true, footer);
    m_footerRight->setObjectName(QStringLiteral("footerRight"));
    row->addWidget(m_footerLeft);
    row->addStretch(1);
    row->addWidget(m_footerRight);
    layout->addLayout(row);
    return footer;
}

// Brings the page in line with a view. Most values are written straight through, while the failure
// rows, the trend and the reports are touched only when their part differs, since that work can
// make widgets anew.
void DashboardPage::apply(const DashboardView& view) {
    // m_applied is tested as well because m_view starts out as a default view: without it, a first
    // view equal to the default would be skipped and the page would keep the texts and
    // visibilities it was built with.
    if (m_applied && view == m_view) {
        return;
    }
    // m_view is replaced before anything is written, as followElapsedTick() at the end reads it.
    // The old view is kept for the comparisons below.
    const DashboardView previous = std::exchange(m_view, view);
    // True only in the first call. The default view held until then was never written to the
    // widgets, so comparing with it would prove nothing, and each part is written regardless.
    const bool first = !std::exchange(m_applied, true);
    // Signals of the page itself stay blocked until this method returns, so writing a view cannot
    // be reported as something the user did. This does not cover the child buttons, which get
    // blockers of their own.
    const QSignalBlocker blockPage(this);

    m_header->setEyebrow(view.eyebrow);
    m_header->setSubtitle(view.date);
    m_header->setTitle(view.title);
    for (auto [button, state] :
         {std::pair{m_fetchButton, &view.fetchButton}, std::pair{m_reportButton, &view.reportButton}}) {
        const QSignalBlocker block(button);
        button->setText(state->text);
        button->setEnabled(state->enabled);
    }
    // The loop runs over the page's tiles, so the view must hold an entry for each of them.
    for (std::size_t index = 0; index < m_tiles.size(); ++index) {
        const auto& state = view.tiles[index];
        auto& tile = m_tiles[index];
        setLabelText(tile.title, state.title);
        setLabelText(tile.value, state.value);
        setLabelText(tile.unit, state.unit);
        setLabelText(tile.detail, state.detail);
        tile.button->setToolTip(state.help);
        tile.button->setAccessibleName(state.accessibleName);
    }
    applyRun(view.run);
    applySchedule(view.schedule);
    // The list is looked at only when its rows or their enabled state
    // change; an unchanged row keeps its button through the refresh.
    applyFailures(view.failures, first || previous.failures.rows != view.failures.rows ||
                                     previous.failures.actionsEnabled != view.failures.actionsEnabled);
    // The two lines use the same flag in opposite senses, so either the trend and reports or the
    // first steps card is shown, never both.
    m_lowerRow->setVisible(!view.showsFirstSteps);
    m_firstSteps->setVisible(view.showsFirstSteps);
    // The columns are thrown away and rebuilt in applyTrend(), so an equal trend is skipped to
    // keep the existing ones.
    if (first || previous.trend != view.trend) {
        applyTrend(view.trend);
    }
    if (first || previous.reports != view.reports) {
        applyReports(view.reports);
    }
    setLabelText(m_footerLeft, view.footerLeft);
    setLabelText(m_footerRight, view.footerRight);
    // Last, because it depends on the new m_view: this starts the timer when a run has become
    // active and drops it when the run has ended.
    followElapsedTick();
}

// Switches the panel between its active and idle lines. The texts of hidden lines are written too,
// so a line is up to date whenever it becomes visible.
void DashboardPage::applyRun(const DashboardRunPanelView& run) {
    m_runBadge->setText(run.badge);
    setLabelText(m_runTitle, run.title);
    // A start time is what marks a run as active; there is no separate flag. The same value feeds
    // the elapsed text in tickElapsed().
    const bool active = run.activeRunStartedAt.has_value();
    m_elapsed->setVisible(active);
    setLabelText(m_elapsed, run.elapsed);
    m_progressRow->setVisible(active && run.showsProgressBar);
    // A total of 0 becomes a range of 0 to 1, because QProgressBar shows a moving busy indicator
    // when both ends are 0. The range is set before the value, as a value outside the range is
    // ignored: after a run of 10, a step to 25 of 40 would be lost the other way round.
    m_progressBar->setRange(0, std::max(run.progressTotal, 1));
    m_progressBar->setValue(run.progressValue);
    setLabelText(m_progressText, run.progressText);
    m_spinner->setVisible(active && run.showsSpinner);
    m_batchLine->setVisible(!active);
    setLabelText(m_batchLine, run.batchLine);
    // This line needs both an idle panel and a known fetch. When the value is missing, the label
    // is emptied as well as hidden.
    m_latestFetchLine->setVisible(!active && run.latestFetchLine.has_value());
    setLabelText(m_latestFetchLine, run.latestFetchLine.value_or(QString()));
    setLabelText(m_runFooter, run.footer);
}

// Fills the schedule rows, or hides them when the view has none. The edit button and the footer
// are updated in both cases.
void DashboardPage::applySchedule(const DashboardScheduleView& schedule) {
    {
        const QSignalBlocker block(m_editSchedule);
        m_editSchedule->setEnabled(schedule.editEnabled);
    }
    m_scheduleRows->setVisible(schedule.rows.has_value());
    // Without rows the labels keep their last texts, which do not show since the container is
    // hidden.
    if (schedule.rows) {
        for (std::size_t index = 0; index < m_scheduleRowViews.size(); ++index) {
            // Indexed by the page's rows, so a schedule that is present must hold at least as many
            // entries as m_scheduleRowViews.
            const auto& state = (*schedule.rows)[index];
            auto& row = m_scheduleRowViews[index];
            setLabelText(row.time, state.time);
            setLabelText(row.title, state.title);
            setLabelText(row.label, state.label);
            setLabelText(row.next, state.next);
            row.badge->setText(state.badge);
            row.badge->setColor(state.enabled ? WorkspaceTheme::accent() : WorkspaceTheme::secondary());
        }
    }
    setLabelText(m_scheduleFooter, schedule.footer);
}

// Updates the header, actions and rows of the failure box. The caller works out updateRows because
// it still has the previous view; by now m_view already holds the new one.
void DashboardPage::applyFailures(const DashboardFailureView& failures, bool updateRows) {
    m_failureBox->setVisible(failures.visible);
    setLabelText(m_failureHeader, failures.header);
    setLabelText(m_failureBreakdown, failures.breakdown);
    {
        const QSignalBlocker block(m_failureToggle);
        m_failureToggle->setText(failures.toggleText);
    }
    m_failureActions->setVisible(failures.expanded);
    // Disabling the container disables the link and both buttons in it. The two calls below set
    // each button's own state, so a retry button can be pressed only when the container and the
    // button are both enabled.
    m_failureActions->setEnabled(failures.actionsEnabled);
    m_retryAnalysis->setEnabled(failures.retryAnalysisEnabled);
    m_retryDeliveries->setEnabled(failures.retryDeliveriesEnabled);
    m_failureList->setVisible(failures.expanded);

    // All that follows concerns the rows. They are brought up to date even while the list is
    // collapsed, so expanding it needs no change to them.
    if (!updateRows) {
        return;
    }
    std::vector<DashboardFailureListRow> rows;
    rows.reserve(failures.rows.size());
    for (const auto& paper : failures.rows) {
        // The shared enabled state is copied into each row so that it takes part in the row's
        // comparison.
        rows.push_back({paper, failures.actionsEnabled});
    }
    // The paper ID is the row's key and ties it to the same row in the last update. The second
    // function builds the widget for a row that is new or has changed.
    m_failureRows->update(
        rows, [](const DashboardFailureListRow& row) { return QString::number(row.paper.paperID); },
        [this](const DashboardFailureListRow& row, std::size_t) {
            return makeFailureRow(row.paper, row.actionsEnabled);
        });
}

// Rebuilds all day columns from the trend. Each column holds, from top to bottom, the count, the
// bar and the day of the month.
void DashboardPage::applyTrend(const DashboardTrendView& trend) {
    setLabelText(m_trendTotal, trend.total);
    deleteLayoutItems(m_trendBars);
    // The layout was installed on the bars widget, so this gives that widget as the parent for the
    // new columns.
    auto* bars = m_trendBars->parentWidget();
    for (const auto& day : trend.columns) {
        auto* column = new QWidget(bars);
        column->setAccessibleName(day.accessibleName);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        // The stretch takes up the spare height above the count, so all bars stand on one line at
        // the bottom and differ only at the top.
        layout->addStretch(1);
        auto* count = new WorkspaceLabel(day.count, WorkspaceTextStyle::caption, column);
        count->setAlignment(Qt::AlignHCenter);
        auto* bar = new WorkspaceRoundedBox(column);
        bar->setObjectName(QStringLiteral("trendBar"));
        bar->setCornerRadius(3);
        bar->setFill(day.isToday ? WorkspaceTheme::accent() : WorkspaceTheme::accent().withOpacity(0.2));
        // The height comes as a fraction and is rounded to the nearest pixel: 41.6 gives 42, where
        // a plain cast would give 41. The fixed size policy below stops the layout from stretching
        // the bar to another height.
        bar->setFixedHeight(static_cast<int>(std::lround(day.barHeight)));
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* dayLabel = new WorkspaceLabel(day.dayOfMonth, WorkspaceTheme::systemFont(10),
                                            WorkspaceTheme::secondary(), column);
        dayLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(count);
        layout->addWidget(bar);
        layout->addWidget(dayLabel);
        // Equal stretch makes the columns equally wide. Widgets added to a layout that is already
        // on screen are shown by the layout, so no call to show() is needed.
        m_trendBars->addWidget(column, 1);
    }
}

// Shows either the placeholder or the report rows. An empty list is still passed to the update,
// which is how rows from the previous view go away.
void DashboardPage::applyReports(const std::vector<DashboardReportRowView>& reports) {
    m_noReports->setVisible(reports.empty());
    // New rows get the same parent as the placeholder, since both belong to the same panel.
    auto* panel = m_noReports->parentWidget();
    // Keyed by report ID, so a report that moves down when a newer one arrives is still recognised
    // as the same row.
    m_reportRows->update(
        reports, [](const DashboardReportRowView& report) { return QString::number(report.reportID); },
        [this, panel](const DashboardReportRowView& report, std::size_t) {
            return makeReportRow(report, panel);
        });
}

// Builds the widget for one failed paper: a rule, the title, the error if there is one, and the
// button. The values are fixed for the life of the row; a change in the paper or in actionsEnabled
// leads to a new row.
QWidget* DashboardPage::makeFailureRow(const DashboardFailureRowView& paper, bool actionsEnabled) {
    // Every row, the first too, has a rule above it.
    auto* line = new QWidget(m_failureList);
    auto* lineLayout = new QVBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(10);
    lineLayout->addWidget(new DashboardRule(Qt::Horizontal, line));
    auto* rowLayout = new QHBoxLayout;
    lineLayout->addLayout(rowLayout);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title =
        new WorkspaceLabel(paper.title, WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium),
                           WorkspaceTheme::primary(), line);
    title->setWordWrap(true);
    texts->addWidget(title);
    // Without an error text no label is made, so the row has no empty line in it. The text can be
    // selected, which lets the user copy it.
    if (paper.error) {
        auto* error = new WorkspaceLabel(*paper.error, WorkspaceTextStyle::caption, line);
        error->setInk(WorkspaceTheme::secondary());
        error->setWordWrap(true);
        error->setSelectable(true);
        texts->addWidget(error);
    }
    rowLayout->addLayout(texts, 1);
    auto* retry = new WorkspaceButton(paper.buttonText, WorkspaceButtonKind::standard, line);
    retry->setObjectName(QStringLiteral("failureRetry%1").arg(paper.paperID));
    retry->setEnabled(actionsEnabled);
    rowLayout->addWidget(retry, 0, Qt::AlignTop);
    // Both values are copied for the handler below. The paper belongs to a list that lives only as
    // long as the update in applyFailures(), while the button stays on the page.
    const auto paperID = paper.paperID;
    const bool retriesAnalysis = paper.retriesAnalysis;
    connect(retry, &QPushButton::clicked, this, [this, paperID, retriesAnalysis] {
        // The kind of failure decides the retry: a failed analysis queues just this paper again,
        // anything else sends the failed outputs of the report that holds it.
        if (retriesAnalysis) {
            letRun(m_actions.retries.retryAnalysisFailures({paperID}));
        } else {
            letRun(m_actions.retries.retryFailedDelivery(paperID));
        }
    });
    return line;
}

// Builds the widget for one report: the title as a press area with the creation time below it, the
// badge, and a PDF button when there is a file. The badge and the time do not react to a press.
QWidget* DashboardPage::makeReportRow(const DashboardReportRowView& report, QWidget* panel) {
    auto* row = new QWidget(panel);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* titleButton = new DashboardPressArea(row);
    titleButton->setObjectName(QStringLiteral("reportTitle%1").arg(report.reportID));
    titleButton->setAccessibleName(report.title);
    auto* titleLayout = new QVBoxLayout(titleButton);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto* title =
        new WorkspaceLabel(report.title, WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium),
                           WorkspaceTheme::primary(), titleButton);
    title->setWordWrap(true);
    // The title gets at most two lines and 2 px to spare, like the detail text of a tile: a line
    // spacing of 17 px gives 36 px.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    // Lets a press on the text reach the press area around it, which is what opens the report.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLayout->addWidget(title);
    texts->addWidget(titleButton);
    auto* created = new WorkspaceLabel(report.createdAt, WorkspaceTextStyle::caption, row);
    created->setInk(WorkspaceTheme::secondary());
    texts->addWidget(created);
    rowLayout->addLayout(texts, 1);
    rowLayout->addWidget(new WorkspaceBadge(report.badge, WorkspaceTheme::accent(), row), 0,
                         Qt::AlignVCenter);
    // Copied because the report passed in may be gone when a button is pressed; the path below is
    // captured by value for the same reason.
    const auto reportID = report.reportID;
    connect(titleButton, &QAbstractButton::clicked, this,
            [this, reportID] { letRun(m_actions.reports.showReports(ReportDeliveryFilter::all, reportID)); });
    // Only a report with a stored path gets the button. It carries a symbol and no text, so its
    // accessible name is the only thing a screen reader can read out.
    if (report.pdfPath) {
        auto* open = new WorkspaceButton(QString(), WorkspaceButtonKind::plain, row);
        open->setObjectName(QStringLiteral("reportPDF%1").arg(reportID));
        open->setSymbol(QStringLiteral("doc.richtext"));
        open->setToolTip(QStringLiteral("打开 PDF"));
        open->setAccessibleName(QStringLiteral("打开 PDF"));
        rowLayout->addWidget(open, 0, Qt::AlignVCenter);
        connect(open, &QPushButton::clicked, this,
                [this, path = *report.pdfPath] { m_actions.desktop.openStoredFile(path); });
    }
    return row;
}

// Picks up the timer for a run that was already active, since followElapsedTick() starts none
// while the page is hidden. Qt marks the widget visible before it sends this event, so the
// visibility test there passes.
void DashboardPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followElapsedTick();
}

void DashboardPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Dropped directly instead of through followElapsedTick(), because Qt also sends this event
    // when the window is minimised, and isVisible() stays true then.
    m_tick.reset();
}

// Makes the timer match the state: one pending tick while a run is active and the page is visible,
// none otherwise. It can be called at any time and any number of times, and it is called after
// each change to either condition.
void DashboardPage::followElapsedTick() {
    if (!m_view.run.activeRunStartedAt || !isVisible()) {
        m_tick.reset();
        return;
    }
    // A pending tick is left to run out. Starting a new one on each call would push it back, and
    // views arriving faster than the tick would keep the elapsed text from moving.
    if (!m_tick) {
        m_tick = m_timers.startSingleShot(elapsedTick, [this] { tickElapsed(); });
    }
}

// Moves the elapsed text on without a new view, then arms the next tick. The timer fires once
// only, so the clock runs as a chain of single shots that ends by itself when the run does.
void DashboardPage::tickElapsed() {
    // The handle is still set after the timer has fired. If it were kept, followElapsedTick()
    // would take it for a pending tick and start no other, and the text would stop after one step.
    m_tick.reset();
    if (m_view.run.activeRunStartedAt) {
        // The new text is stored in m_view as well as shown, so the comparison in apply() is made
        // against what is really on screen and not against the text of the last view.
        m_view.run.elapsed = DashboardPresenter::elapsedText(*m_view.run.activeRunStartedAt, m_now());
        setLabelText(m_elapsed, m_view.run.elapsed);
    }
    followElapsedTick();
}

} // namespace vellicor
