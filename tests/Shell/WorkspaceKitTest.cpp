// The kit's components driven as the pages will: through their object
// names, with clicks, on the offscreen platform.
#include "Shell/DatabasePanel.h"
#include "Shell/DetailBlock.h"
#include "Shell/DetailPair.h"
#include "Shell/FlowLayout.h"
#include "Shell/FormSectionContainer.h"
#include "Shell/InlineStatusMessageBox.h"
#include "Shell/OutputSectionCard.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceScrollArea.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"
#include "ShellTestSupport.h"
#include "StateSupport/AwaitTask.h"

#include <array>
#include <climits>
#include <optional>

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Finds a descendant at any depth by object name and by type, so asking for a QWidget also matches
// a label or a button. A miss is recorded as a non-fatal failure that prints the name, and null is
// still returned. Callers that dereference the result at once therefore crash right after the
// message.
template <typename T>
T* child(const QWidget& parent, const char* name) {
    auto* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Measures the height a widget asks for, not the one it has, so it works on widgets that were
// never shown. Polishing comes first because it can change the font, and activating the layout
// makes it recompute after children were added or hidden.
int heightOf(QWidget& widget) {
    widget.ensurePolished();
    if (widget.layout()) {
        widget.layout()->activate();
    }
    return widget.sizeHint().height();
}

// A missing eyebrow and an empty one differ: std::nullopt removes the line, while an empty string
// keeps its room. An empty subtitle, by contrast, counts as no subtitle. The constructor takes
// title, subtitle and eyebrow in that order.
TEST(WorkspaceKitTest, PageHeaderKeepsAGivenEyebrowLineAndDropsAnEmptySubtitle) {
    WorkspacePageHeader bare(QStringLiteral("仪表盘"));
    WorkspacePageHeader withEmptyEyebrow(QStringLiteral("仪表盘"), std::nullopt, QString());
    WorkspacePageHeader withEmptySubtitle(QStringLiteral("仪表盘"), QString());
    WorkspacePageHeader full(QStringLiteral("仪表盘"), QStringLiteral("2025年3月4日 星期二"),
                             QStringLiteral("默认工作流"));

    // The headers are never shown, so isVisible() would be false for every child. isHidden() tells
    // apart the lines that were hidden explicitly.
    EXPECT_TRUE(child<QWidget>(bare, "eyebrow")->isHidden());
    EXPECT_FALSE(child<QWidget>(withEmptyEyebrow, "eyebrow")->isHidden());
    // An empty line that merely stayed unhidden could still collapse; it has to add at least 8 px
    // to pass.
    EXPECT_GT(heightOf(withEmptyEyebrow), heightOf(bare) + 7);
    EXPECT_TRUE(child<QWidget>(withEmptySubtitle, "subtitle")->isHidden());
    EXPECT_EQ(heightOf(withEmptySubtitle), heightOf(bare));
    EXPECT_FALSE(child<QWidget>(full, "subtitle")->isHidden());
    EXPECT_EQ(child<QLabel>(full, "title")->font().pixelSize(), 28);

    // Applying new state changes the lines in place.
    full.setEyebrow(std::nullopt);
    // With both optional lines gone, the height must equal that of a header built with a title
    // alone, so no leftover spacing remains.
    full.setSubtitle(QString());
    EXPECT_EQ(heightOf(full), heightOf(bare));
}

TEST(WorkspaceKitTest, PanelTitleRowAndDatabasePanelHeading) {
    WorkspacePanel untitled;
    // The braces matter: with parentheses this would declare a function taking a function that
    // returns a QString.
    WorkspacePanel emptyTitle{QString()};
    WorkspacePanel titled(QStringLiteral("近 7 天新增文献"));
    // A 40 px block in each panel makes the heights predictable; the untitled panel comes to 80
    // px.
    for (auto* panel : {&untitled, &emptyTitle, &titled}) {
        panel->contentLayout()->addWidget(new QWidget);
        panel->contentLayout()->itemAt(0)->widget()->setFixedHeight(40);
    }
    // 20 px margins; a given title (even empty) adds its row and 16 px.
    EXPECT_EQ(heightOf(untitled), 20 + 40 + 20);
    // Strictly more than the 16 px gap, so the empty title row must have a height of its own. The
    // next check shows that this height does not depend on the text.
    EXPECT_GT(heightOf(emptyTitle), heightOf(untitled) + 16);
    EXPECT_EQ(heightOf(emptyTitle), heightOf(titled));

    // Given more height, the content stays at the top unless told to fill.
    for (const bool fills : {false, true}) {
        WorkspacePanel pane;
        auto* list = new QWidget;
        // An expanding policy lets the list take all the height it is offered, so only the panel's
        // setting decides whether it grows.
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        list->setMinimumHeight(50);
        pane.contentLayout()->addWidget(list);
        pane.setContentFillsHeight(fills);
        pane.resize(300, 400);
        // The pane is shown and its layout activated so that the geometry read below is real and
        // not the initial default.
        pane.show();
        pane.layout()->activate();
        EXPECT_EQ(list->geometry().top(), 20);
        // One comparison covers both runs: filling gives exactly 400 - 40 = 360 px, and without
        // filling the list must have some other height.
        EXPECT_EQ(list->height() == 400 - 40, fills) << fills;
    }

    // A symbol is given but no title, and the heading must stay hidden all the same: the title
    // alone decides.
    DatabasePanel noHeading(QString(), QStringLiteral("tray.full"));
    DatabasePanel heading(QStringLiteral("单篇文献详情"), QStringLiteral("doc.text"));
    DatabasePanel headingWithoutSymbol(QStringLiteral("单篇文献详情"), QString());
    for (auto* panel : {&noHeading, &heading, &headingWithoutSymbol}) {
        auto* content = new QWidget;
        content->setFixedHeight(40);
        panel->contentLayout()->addWidget(content);
    }
    // 18 px margins and no gap without a heading.
    EXPECT_EQ(heightOf(noHeading), 18 + 40 + 18);
    EXPECT_TRUE(child<QWidget>(noHeading, "panelHeading")->isHidden());
    // A lower bound of 101 px, because the heading's line height comes from the font: 76 px as
    // without a heading, the 12 px gap and at least 13 px of heading.
    EXPECT_GE(heightOf(heading), 18 + 40 + 18 + 12 + 13);
    EXPECT_EQ(heading.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // An empty symbol must not change the widget structure: both panels end up with the same
    // number of descendants.
    EXPECT_EQ(heading.findChildren<QWidget*>().size(), headingWithoutSymbol.findChildren<QWidget*>().size());
}

TEST(WorkspaceKitTest, GroupBoxesCardsAndFormSectionsSpaceTheirContent) {
    // Each call returns a new block without a parent. Adding it to a content layout hands it to
    // the container, which deletes it, so a block must not be shared between containers.
    const auto fixedBlock = [] {
        auto* block = new QWidget;
        block->setFixedHeight(30);
        return block;
    };
    WorkspaceGroupBox unlabelled;
    WorkspaceGroupBox labelled(QStringLiteral("更新"));
    for (auto* box : {&unlabelled, &labelled}) {
        box->contentLayout()->addWidget(fixedBlock());
    }
    EXPECT_EQ(heightOf(unlabelled), 20 + 30 + 20);
    // The label's height depends on the font, so it is read from the label itself; the rest is two
    // 20 px margins, a 16 px gap and the 30 px block.
    EXPECT_EQ(heightOf(labelled),
              20 + child<QLabel>(labelled, "groupLabel")->sizeHint().height() + 16 + 30 + 20);

    // The card keeps its accent for the caller; its items are 12 px apart.
    OutputSectionCard card(WorkspaceTheme::purple());
    card.contentLayout()->addWidget(fixedBlock());
    card.contentLayout()->addWidget(fixedBlock());
    EXPECT_EQ(card.accentColor(), WorkspaceTheme::purple());
    // Two blocks make the spacing visible: 16 + 30 + 12 + 30 + 16 = 104 px. With one block the 12
    // px would not show.
    EXPECT_EQ(heightOf(card), 16 + 30 + 12 + 30 + 16);

    // A form section scrolls vertically only, its header 24 px above the content.
    FormSectionContainer section(QStringLiteral("推送与导出"),
                                 QStringLiteral("选择报告的保存位置与推送目标。"));
    // Content of 900 px in a section 400 px high forces vertical scrolling, which gives the bar a
    // maximum above zero.
    auto* tall = new QWidget;
    tall->setFixedHeight(900);
    section.contentLayout()->addWidget(tall);
    section.resize(500, 400);
    section.show();
    // The section is itself a scroll area, so the layout to activate is the one on its inner
    // widget; the positions below are read from it without running the event loop.
    section.widget()->layout()->activate();
    EXPECT_EQ(section.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(section.verticalScrollBar()->maximum(), 0);
    auto* header = section.header();
    EXPECT_EQ(child<QLabel>(*header, "title")->text(), QStringLiteral("推送与导出"));
    EXPECT_TRUE(child<QWidget>(*header, "eyebrow")->isHidden());
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. The 1
    // corrects for that before the 24 px gap is added.
    EXPECT_EQ(tall->geometry().top(), header->geometry().bottom() + 1 + 24);
    // The inner widget ends 20 px below the content, so the last item does not touch the edge when
    // scrolled to the end.
    EXPECT_EQ(section.widget()->height(), tall->geometry().bottom() + 1 + 20);
}

// Where the content of a page's scroll area ends: the bar's left edge less
// the gap while the bar shows, the area's right edge otherwise.
void expectClearOfTheBar(const WorkspaceScrollArea& area, bool barShown) {
    const auto* bar = area.verticalScrollBar();
    EXPECT_EQ(bar->isVisible(), barShown);
    const auto* content = area.widget();
    // The point at x = width lies just past the content's last pixel. Mapped into the area's
    // coordinates it compares directly with the bar's left edge or the area's width, with no
    // correction by one.
    const int contentRight = content->mapTo(&area, QPoint(content->width(), 0)).x();
    if (barShown) {
        EXPECT_EQ(contentRight, bar->mapTo(&area, QPoint(0, 0)).x() - WorkspaceScrollArea::scrollBarGap);
    } else {
        EXPECT_EQ(contentRight, area.width());
    }
}

// The rows cover the bar's policy and the content's height separately: an always-on bar needs the
// gap even beside 100 px of content in a 400 px area.
TEST(WorkspaceKitTest, ScrollAreaKeepsItsContentClearOfTheScrollBarWhileTheBarShows) {
    struct Case {
        const char* name;
        Qt::ScrollBarPolicy policy;
        int contentHeight;
        bool barShown;
    };
    const std::array cases{
        Case{"short content, bar as needed", Qt::ScrollBarAsNeeded, 100, false},
        Case{"tall content, bar as needed", Qt::ScrollBarAsNeeded, 900, true},
        Case{"short content, bar always on", Qt::ScrollBarAlwaysOn, 100, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        WorkspaceScrollArea area(row.policy);
        auto* content = new QWidget;
        // A minimum height, not a fixed one, so the area may still stretch short content while
        // tall content has to overflow.
        content->setMinimumHeight(row.contentHeight);
        area.setWidget(content);
        area.resize(500, 400);
        area.show();
        // Showing the bar and laying out the content can depend on queued events, so they are
        // drained before any geometry is read.
        test::drainEvents();
        EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        expectClearOfTheBar(area, row.barShown);
    }

    // The gap comes and goes with the bar as the content grows and shrinks.
    WorkspaceScrollArea area;
    // One area is kept through all three steps, which a fresh area per case cannot cover: 100 px
    // fits into 400, 900 does not, and 100 fits again, so the gap has to be given back.
    auto* content = new QWidget;
    content->setMinimumHeight(100);
    area.setWidget(content);
    area.resize(500, 400);
    area.show();
    test::drainEvents();
    expectClearOfTheBar(area, false);
    // Changing the minimum height only requests a new layout; the drain after it lets the area
    // react before the check.
    content->setMinimumHeight(900);
    test::drainEvents();
    expectClearOfTheBar(area, true);
    content->setMinimumHeight(100);
    test::drainEvents();
    expectClearOfTheBar(area, false);
}

TEST(WorkspaceKitTest, TabsSelectOnClickAndHighlightOnlyAKnownSelection) {
    WorkspaceTabs tabs;
    // The spy is connected before the first setSelection(), so the count of 1 after the click also
    // proves that applying the initial selection emitted nothing.
    QSignalSpy activated(&tabs, &WorkspaceTabs::activated);
    tabs.setOptions({{QStringLiteral("reports"), QStringLiteral("报告")},
                     {QStringLiteral("runs"), QStringLiteral("运行")}});
    tabs.setSelection(QStringLiteral("reports"));
    tabs.resize(400, 60);
    tabs.show();
    // Each button's object name is "tab:" followed by the option's id, not its visible text.
    auto* reports = child<QAbstractButton>(tabs, "tab:reports");
    auto* runs = child<QAbstractButton>(tabs, "tab:runs");
    EXPECT_TRUE(reports->isChecked());
    EXPECT_FALSE(runs->isChecked());

    QTest::mouseClick(runs, Qt::LeftButton);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("runs"));
    // The click alone moves the selection; the test does not answer the signal with a call to
    // setSelection().
    EXPECT_EQ(tabs.selection(), QStringLiteral("runs"));
    EXPECT_TRUE(runs->isChecked());
    EXPECT_FALSE(reports->isChecked());

    // Applied state never emits; an unknown selection highlights nothing.
    tabs.setSelection(QStringLiteral("archived"));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_FALSE(reports->isChecked());
    EXPECT_FALSE(runs->isChecked());

    // Without options only the baseline is left.
    tabs.setOptions({});
    // Looked up directly because child() would record a failure for the miss that is expected
    // here. The button must be out of the tree at once, without a turn of the event loop, so
    // `reports` and `runs` are not used from here on.
    EXPECT_EQ(tabs.findChild<QAbstractButton*>(QStringLiteral("tab:runs")), nullptr);
    EXPECT_EQ(tabs.sizeHint().height(), 1);
}

TEST(WorkspaceKitTest, SegmentedControlIgnoresDisabledSegments) {
    WorkspaceSegmentedControl control;
    QSignalSpy activated(&control, &WorkspaceSegmentedControl::activated);
    // The third value of an option says whether its segment can be chosen; here the first segment
    // is disabled and the second enabled.
    control.setOptions({{QStringLiteral("0"), QStringLiteral("按期刊订阅"), false},
                        {QStringLiteral("1"), QStringLiteral("按主题订阅"), true}});
    control.setSelection(QStringLiteral("1"));
    control.resize(340, 30);
    control.show();

    QTest::mouseClick(child<QAbstractButton>(control, "segment:0"), Qt::LeftButton);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(control.selection(), QStringLiteral("1"));

    // No segment has the id "9", so nothing is selected and the next click is a real change.
    // Without this the click would land on the segment already selected.
    control.setSelection(QStringLiteral("9"));
    QTest::mouseClick(child<QAbstractButton>(control, "segment:1"), Qt::LeftButton);
    // Fatal on purpose: the next line reads the first emission, which would be out of range if
    // there were none.
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("1"));
    EXPECT_TRUE(child<QAbstractButton>(control, "segment:1")->isChecked());
}

TEST(WorkspaceKitTest, StepperShowsAStoredValueAsItIsAndClampsOnlyOnAClick) {
    struct Case {
        const char* name;
        int minimum;
        int maximum;
        int stored;
        const char* press; // "decrement", "increment" or "" (nothing)
        int shownAfter;
        // The value the edit signal must carry; std::nullopt means that the signal must not be
        // emitted.
        std::optional<int> edited;
    };
    // A press steps by one and then limits the result to the range: 3 goes up to 4, while 35 in a
    // range of 1 to 30 goes down to 30 and not to 34. From -4 in a range of 1 to 9, up gives 1 and
    // not -3.
    const std::array cases{
        Case{"inside the range, up", 1, 10, 3, "increment", 4, 4},
        Case{"inside the range, down", 1, 10, 3, "decrement", 2, 2},
        Case{"above the range, only shown", 1, 30, 35, "", 35, std::nullopt},
        Case{"above the range, down lands on the top", 1, 30, 35, "decrement", 30, 30},
        Case{"above the range, up does nothing", 1, 30, 35, "increment", 35, std::nullopt},
        Case{"below the range, up lands on the bottom", 1, 9, -4, "increment", 1, 1},
        Case{"at the top, up does nothing", 1, 10, 10, "increment", 10, std::nullopt},
        Case{"at the bottom, down does nothing", 1, 10, 1, "decrement", 1, std::nullopt},
        Case{"a stored extreme does not overflow", 1, 30, INT_MAX, "decrement", 30, 30},
        Case{"a stored extreme below does not overflow", 1, 30, INT_MIN, "increment", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceStepper stepper;
        // The range is set before the value, and the value may still lie outside it: setValue()
        // must keep 35 although the maximum is 30.
        stepper.setRange(c.minimum, c.maximum);
        stepper.setLabelFormatter([](int value) { return QStringLiteral("最多 %1 篇").arg(value); });
        // Connected before setValue(), so the counts below also catch a signal sent for a stored
        // value that nobody edited.
        QSignalSpy edited(&stepper, &WorkspaceStepper::valueEdited);
        stepper.setValue(c.stored);
        stepper.show();
        // Checked before any press: the label must show the stored number itself, even INT_MAX or
        // INT_MIN, and not a limited one.
        EXPECT_EQ(child<QLabel>(stepper, "stepperLabel")->text(), QStringLiteral("最多 %1 篇").arg(c.stored));
        // An empty name stands for no press, so that row tests only what is shown.
        if (*c.press != '\0') {
            QTest::mouseClick(child<QAbstractButton>(stepper, c.press), Qt::LeftButton);
        }
        EXPECT_EQ(stepper.value(), c.shownAfter);
        EXPECT_EQ(child<QLabel>(stepper, "stepperLabel")->text(),
                  QStringLiteral("最多 %1 篇").arg(c.shownAfter));
        // At most one signal per press, and none when the value stays where it was. It is fatal
        // because the branch below reads the first emission.
        ASSERT_EQ(edited.count(), c.edited ? 1 : 0);
        if (c.edited) {
            EXPECT_EQ(edited.at(0).at(0).toInt(), *c.edited);
        }
        // Each button is enabled only while a step its way makes sense. With 35 stored and a
        // maximum of 30, 35 < 30 is false and up is disabled, while 35 > 1 keeps down enabled.
        EXPECT_EQ(child<QAbstractButton>(stepper, "increment")->isEnabled(), stepper.value() < c.maximum);
        EXPECT_EQ(child<QAbstractButton>(stepper, "decrement")->isEnabled(), stepper.value() > c.minimum);
    }
}

TEST(WorkspaceKitTest, DisclosureStartsCollapsedAndTogglesOnlyOnAClick) {
    WorkspaceDisclosure disclosure(QStringLiteral("目标与详细设置"));
    QSignalSpy changed(&disclosure, &WorkspaceDisclosure::expandedChanged);
    disclosure.contentLayout()->addWidget(
        new WorkspaceLabel(QStringLiteral("内容"), WorkspaceTextStyle::body));
    // Shown before the checks because isVisible() is false for any child of a hidden window, which
    // would make the collapsed check pass for the wrong reason.
    disclosure.show();
    auto* content = child<QWidget>(disclosure, "disclosureContent");
    EXPECT_FALSE(disclosure.isExpanded());
    EXPECT_FALSE(content->isVisible());

    QTest::mouseClick(child<QAbstractButton>(disclosure, "disclosureHeader"), Qt::LeftButton);
    EXPECT_TRUE(disclosure.isExpanded());
    EXPECT_TRUE(content->isVisible());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());

    // Collapsing from code hides the content but emits nothing, so the count stays at 1 from the
    // click. A caller that applies stored state gets no echo of its own change.
    disclosure.setExpanded(false);
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(changed.count(), 1);
}

TEST(WorkspaceKitTest, ChipsToggleOrAskToBeRemoved) {
    WorkspaceChip weekday(QStringLiteral("周一"));
    weekday.setCheckable(true);
    // The chip starts checked, so the first click turns it off and the second, aimed at the text,
    // turns it on again. A click swallowed by the text would leave it off.
    weekday.setChecked(true);
    weekday.show();
    QTest::mouseClick(&weekday, Qt::LeftButton);
    EXPECT_FALSE(weekday.isChecked());
    // Clicking the text counts as clicking the chip.
    QTest::mouseClick(child<QWidget>(weekday, "chipText"), Qt::LeftButton);
    EXPECT_TRUE(weekday.isChecked());

    WorkspaceChip topic(QStringLiteral("数字人文"));
    // The arguments are the symbol, its colour and the tooltip of the remove button, which is then
    // found under the name "remove".
    topic.setRemovable(QStringLiteral("xmark"), WorkspaceTheme::secondary(),
                       QStringLiteral("删除研究方向：数字人文"));
    QSignalSpy removed(&topic, &WorkspaceChip::removeRequested);
    topic.show();
    auto* remove = child<QToolButton>(topic, "remove");
    EXPECT_EQ(remove->toolTip(), QStringLiteral("删除研究方向：数字人文"));
    QTest::mouseClick(remove, Qt::LeftButton);
    // The chip only emits the request and does not delete itself; it lives on the stack here, so
    // deletion from inside would be an error. Whoever listens decides what happens.
    EXPECT_EQ(removed.count(), 1);
}

TEST(WorkspaceKitTest, FlowLayoutWrapsChipsIntoRows) {
    QWidget container;
    // The two numbers are the gap between chips in a row, 8 px, and the gap between rows, 10 px.
    // The layout is installed on the container, which becomes the parent of the chips added below.
    auto* flow = new FlowLayout(8, 10, &container);
    std::array<WorkspaceChip*, 6> chips{};
    for (std::size_t index = 0; index < chips.size(); ++index) {
        chips[index] = new WorkspaceChip(QStringLiteral("研究方向 %1").arg(index + 1));
        flow->addWidget(chips[index]);
    }
    // One chip's size stands for all six because the texts differ in a single digit. The few spare
    // pixels in the widths below absorb small differences between digits.
    const int chipWidth = chips[0]->sizeHint().width();
    const int chipHeight = chips[0]->sizeHint().height();

    // Wide enough for all: one row. Two per row: three rows.
    EXPECT_EQ(flow->heightForWidth(6 * chipWidth + 5 * 8 + 20), chipHeight);
    // Two chips, one 8 px gap and 2 px to spare leave no room for a third. Six chips then make
    // three rows with two 10 px gaps between them.
    EXPECT_EQ(flow->heightForWidth(2 * chipWidth + 8 + 2), 3 * chipHeight + 2 * 10);
    // Narrower than one chip: each chip gets a row of its own.
    EXPECT_EQ(flow->heightForWidth(chipWidth / 2), 6 * chipHeight + 5 * 10);

    container.resize(2 * chipWidth + 8 + 2, 400);
    container.show();
    flow->activate();
    EXPECT_EQ(chips[1]->geometry().top(), chips[0]->geometry().top());
    // The third chip starts the second row, so it shares the first chip's left edge and sits one
    // chip height plus the row gap lower.
    EXPECT_EQ(chips[2]->geometry().left(), chips[0]->geometry().left());
    EXPECT_EQ(chips[2]->geometry().top(), chipHeight + 10);

    // Inside a panel beside a taller neighbour, every row stays inside
    // the panel and the rows sit at its top.
    QWidget page;
    auto* row = new QHBoxLayout(&page);
    auto* panel = new WorkspacePanel(QStringLiteral("研究方向"));
    auto* area = new QWidget;
    auto* panelFlow = new FlowLayout(8, 10, area);
    WorkspaceChip* last = nullptr;
    for (int index = 0; index < 6; ++index) {
        last = new WorkspaceChip(QStringLiteral("研究方向 %1").arg(index + 1));
        panelFlow->addWidget(last);
    }
    panel->contentLayout()->addWidget(area);
    auto* tall = new QWidget;
    // The 600 px neighbour stretches the row, which gives the panel far more height than its chips
    // need.
    tall->setFixedSize(100, 600);
    row->addWidget(panel, 1);
    row->addWidget(tall);
    // Room for two chips per row inside the panel: two chips and their gap, 40 px for the panel's
    // side margins, 100 px for the neighbour and 30 px for the row's own margins and spacing.
    page.resize(2 * chipWidth + 8 + 40 + 100 + 30, 600);
    page.show();
    row->activate();
    // The chip's own geometry is relative to `area`, so it is mapped into the panel before it is
    // compared with the panel's rectangle.
    const QRect lastInPanel(last->mapTo(panel, QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->rect().contains(last->geometry())); // not cut off below
    EXPECT_TRUE(panel->rect().contains(lastInPanel));
    // An upper bound for rows packed at the top: the margin, up to 30 px of title, the 16 px gap,
    // three rows with their gaps and 5 px to spare. Rows spread over the 600 px would end below
    // it.
    EXPECT_LT(lastInPanel.bottom(), 20 + 30 + 16 + 3 * chipHeight + 2 * 10 + 5);

    // Hidden items take no room.
    chips[0]->hide();
    // Five visible chips still need three rows, as 2 + 2 + 1. Hiding one more leaves four, which
    // fit into two rows with a single gap.
    EXPECT_EQ(flow->heightForWidth(2 * chipWidth + 8 + 2), 3 * chipHeight + 2 * 10);
    chips[1]->hide();
    EXPECT_EQ(flow->heightForWidth(2 * chipWidth + 8 + 2), 2 * chipHeight + 10);
}

TEST(WorkspaceKitTest, BadgesAndChipsKeepTheirNaturalSize) {
    WorkspaceBadge shortBadge(QStringLiteral("抓取"), WorkspaceTheme::accent());
    WorkspaceBadge longBadge(QStringLiteral("等待下次计划，这段文字很长也不会换行"),
                             WorkspaceTheme::accent());
    EXPECT_EQ(shortBadge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // More than three times the width at the same height shows that the long text is kept on one
    // line, neither wrapped nor shortened.
    EXPECT_GT(longBadge.sizeHint().width(), shortBadge.sizeHint().width() * 3);
    EXPECT_EQ(longBadge.sizeHint().height(), shortBadge.sizeHint().height());
    // The height follows the caption font's line height plus 8 px of padding, so it is computed
    // from the font and not written as a number.
    EXPECT_EQ(shortBadge.sizeHint().height(),
              QFontMetrics(WorkspaceTheme::font(WorkspaceTextStyle::caption)).height() + 8);

    // The badge and its text take the colour they are given, at 10 % behind.
    longBadge.setPalette(test::lightPalette());
    // Resolved against the palette just set on the badge, so the comparison does not depend on the
    // platform's default colours.
    const QColor accent = WorkspaceTheme::accent().resolved(test::lightPalette());
    EXPECT_TRUE(test::colorsMatch(
        child<QLabel>(longBadge, "badgeText")->palette().color(QPalette::WindowText), accent));
    // The fill is compared as a theme colour, before any palette turns it into a concrete one.
    EXPECT_EQ(longBadge.fill(), WorkspaceTheme::accent().withOpacity(0.1));
}

TEST(WorkspaceKitTest, AFigureShrinksToItsLimitBeforeItIsCut) {
    WorkspaceLabel label(QStringLiteral("1,234,567"), WorkspaceTheme::systemFont(32, QFont::DemiBold),
                         WorkspaceTheme::primary());
    label.setMinimumScale(0.65);
    const int natural = label.sizeHint().width();
    // The smallest width asked for is the text at 65 %.
    EXPECT_LT(label.minimumSizeHint().width(), natural);
    // The bound is 60 %, a little under the 65 % limit, because text at a smaller size does not
    // scale exactly. For a natural width of 200 px the minimum may be anything from 120 to 199.
    EXPECT_GE(label.minimumSizeHint().width(), natural * 0.6);

    const struct {
        const char* name;
        // A factor applied to the natural width, not a number of pixels.
        double width;
        double scale;
    } cases[] = {
        {"room enough", 1.2, 1.0},
        {"a little short", 0.8, 0.8},
        {"far too short", 0.3, 0.65},
    };
    // The expected scale follows the width between the two limits: 1.2 times the width gives no
    // enlargement, 0.8 gives 0.8, and 0.3 stops at 0.65, where the text no longer fits.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        label.resize(static_cast<int>(natural * row.width), label.sizeHint().height());
        EXPECT_NEAR(label.drawnScale(), row.scale, 0.05);
        // Grabbing forces a real paint at this width, so drawing the shrunk and the cut text is
        // exercised too.
        EXPECT_FALSE(label.grab().isNull());
    }

    // Without a limit the label never shrinks.
    label.setMinimumScale(1.0);
    // The label still has the width of the last case, 30 % of its natural one, so 1.0 here comes
    // from the limit and not from having enough room.
    EXPECT_EQ(label.drawnScale(), 1.0);
}

TEST(WorkspaceKitTest, InlineStatusShowsOnlyWithAMessage) {
    InlineStatusMessageBox view;
    EXPECT_TRUE(view.isHidden());
    const InlineStatusMessage error{QStringLiteral("Zotero 同步失败"),
                                    WorkspaceTheme::red().withOpacity(0.12),
                                    WorkspaceTheme::red().withOpacity(0.3), true};
    view.setMessage(error);
    // The test never calls show(): giving a message makes the box visible by itself, and taking
    // the message away hides it again.
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(child<QLabel>(view, "statusText")->text(), QStringLiteral("Zotero 同步失败"));
    // The box takes both colours from the message unchanged and chooses none of its own.
    EXPECT_EQ(view.fill(), error.color);
    EXPECT_EQ(view.stroke(), error.stroke);
    view.setMessage(std::nullopt);
    EXPECT_TRUE(view.isHidden());
}

TEST(WorkspaceKitTest, DetailValuesCanBeCopiedButTheirLabelsCannot) {
    DetailPair pair(QStringLiteral("当前版本"), QStringLiteral("0.1.0 (42)"));
    EXPECT_TRUE(child<QLabel>(pair, "detailValue")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(child<QLabel>(pair, "detailLabel")->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Values must wrap, or a long one would set the minimum width of the page around it.
    EXPECT_TRUE(child<QLabel>(pair, "detailValue")->wordWrap());

    // Outside texts are shown, never read as markup.
    DetailBlock block(QStringLiteral("错误"), QStringLiteral("<b>not bold</b> <img src=x>"));
    auto* content = child<QLabel>(block, "detailContent");
    // A QLabel guesses the format by default and would treat these tags as rich text, so plain
    // text has to be set explicitly.
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_TRUE(content->textInteractionFlags() & Qt::TextSelectableByMouse);
    // QFontInfo reports the font that was actually matched, not the one requested, so this needs
    // the Noto font to be available where the test runs.
    EXPECT_EQ(QFontInfo(content->font()).family(), QStringLiteral("Noto Sans Mono CJK SC"));

    // A token far longer than a line never widens the page around it.
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    // A run of 4000 letters offers no place to break between words, so word wrapping alone would
    // leave the label asking for the width of the whole run. The link below repeats this for
    // DetailPair.
    column->addWidget(new DetailBlock(QStringLiteral("错误"), QString(4000, QLatin1Char('A'))));
    column->addWidget(new DetailPair(QStringLiteral("链接"), QStringLiteral("https://example.org/") +
                                                                 QString(2000, QLatin1Char('x'))));
    page.resize(400, 300);
    page.show();
    column->activate();
    // Both checks are needed: the first bounds what the page asks for, the second shows that the
    // layout did not push the window past the 400 px it was given.
    EXPECT_LE(page.minimumSizeHint().width(), 400);
    EXPECT_EQ(page.width(), 400);
}

TEST(WorkspaceKitTest, SpinnerTurnsOnlyWhileShownAndButtonsDimWhenDisabled) {
    WorkspaceSpinner spinner(WorkspaceControlSize::small);
    EXPECT_EQ(spinner.sizeHint(), QSize(16, 16));
    // The animation follows visibility: nothing starts it before show(), and hide() stops it, so a
    // hidden spinner does not keep a timer running.
    EXPECT_FALSE(spinner.isAnimating());
    spinner.show();
    EXPECT_TRUE(spinner.isAnimating());
    spinner.hide();
    EXPECT_FALSE(spinner.isAnimating());

    WorkspaceButton button(QStringLiteral("生成并推送报告"), WorkspaceButtonKind::prominent);
    const int plainWidth = button.sizeHint().width();
    button.setSymbol(QStringLiteral("play"));
    EXPECT_GT(button.sizeHint().width(), plainWidth);
    // The button is never shown, so it gets its size here; the sample points below depend on it.
    button.resize(button.sizeHint());
    button.setPalette(test::lightPalette());
    // Sampled 4 px from the left edge at half height, where the fill is visible and neither symbol
    // nor text is drawn.
    const QColor enabledFill = test::grabbedImage(button).pixelColor(4, button.height() / 2);
    button.setEnabled(false);
    const QColor disabledFill = test::grabbedImage(button).pixelColor(4, button.height() / 2);
    EXPECT_TRUE(test::colorsMatch(enabledFill, WorkspaceTheme::accent().resolved(test::lightPalette())));
    // The enabled fill was just matched to the accent colour, so a difference here means that
    // disabling changed the fill itself.
    EXPECT_FALSE(test::colorsMatch(disabledFill, enabledFill));
}

} // namespace
} // namespace vellicor
