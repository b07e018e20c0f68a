// The workspace kit's components as the pages will use them, with the
// pages' own texts, including the awkward cases (an empty eyebrow, a value
// outside a stepper's range, a long badge, a long error).
#include "ScreenshotScene.h"

#include "Shell/DatabasePanel.h"
#include "Shell/DetailBlock.h"
#include "Shell/DetailPair.h"
#include "Shell/FlowLayout.h"
#include "Shell/InlineStatusMessageBox.h"
#include "Shell/OutputSectionCard.h"
#include "Shell/WorkspaceBadge.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceChip.h"
#include "Shell/WorkspaceDisclosure.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceFormRow.h"
#include "Shell/WorkspaceGroupBox.h"
#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceSegmentedControl.h"
#include "Shell/WorkspaceSpinner.h"
#include "Shell/WorkspaceStepper.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTabs.h"
#include "Shell/WorkspaceTheme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vellicor::screenshots {
namespace {

// A page: the workspace background, 24 px around its column.
QWidget* pageOf(QVBoxLayout*& column) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    // The layout is installed on the page and also returned through the reference, so the caller
    // gets both from one call. The page owns it, and deleting the page deletes the widgets placed
    // in it.
    column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    return page;
}

// The row joins the column before anything is put in it, so widgets added later become children of
// the page at once. Rows appear from top to bottom in the order of these calls.
QHBoxLayout* rowIn(QVBoxLayout* column, int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    column->addLayout(row);
    return row;
}

// Shows the parts that mostly display: headers, tabs, badges, panels, cards and detail texts. The
// widgets are made without a parent and get one when they are added to a layout, so each has to be
// added somewhere to belong to the page.
QWidget* basicsScene() {
    QVBoxLayout* column = nullptr;
    QWidget* page = pageOf(column);
    auto* headerRow = rowIn(column, 20);
    // Both headers get stretch 1 and share the row, which puts the full one beside one that has a
    // title and two empty texts, where a difference in height or alignment shows.
    headerRow->addWidget(new WorkspacePageHeader(QStringLiteral("仪表盘"),
                                                 QStringLiteral("2025年3月4日 星期二"),
                                                 QStringLiteral("默认工作流")),
                         1);
    headerRow->addWidget(new WorkspacePageHeader(QStringLiteral("文献库"), QString(), QString()), 1);

    auto* tabs = new WorkspaceTabs;
    // The last option passes false as a third field that the others leave at its default; its text
    // says that it is unavailable. The options are set before the selection, which names one of
    // their ids.
    tabs->setOptions({{QStringLiteral("reports"), QStringLiteral("报告")},
                      {QStringLiteral("runs"), QStringLiteral("运行记录")},
                      {QStringLiteral("off"), QStringLiteral("不可用"), false}});
    tabs->setSelection(QStringLiteral("reports"));
    column->addWidget(tabs);

    auto* panels = rowIn(column, 20);
    // nullopt gives the panel no title, so the heading row below is built by hand with a badge at
    // its far end.
    auto* status = new WorkspacePanel(std::nullopt);
    status->contentLayout()->setSpacing(12);
    auto* statusHeader = new QHBoxLayout;
    statusHeader->addWidget(new WorkspaceLabel(QStringLiteral("运行状态"), WorkspaceTextStyle::headline));
    // The stretch takes up the spare width between the two, which pushes the badge to the right
    // edge.
    statusHeader->addStretch(1);
    statusHeader->addWidget(new WorkspaceBadge(QStringLiteral("等待下次计划"), WorkspaceTheme::accent()));
    status->contentLayout()->addLayout(statusHeader);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new WorkspaceBadge(QStringLiteral("已推送"), WorkspaceTheme::accent()));
    badges->addWidget(new WorkspaceBadge(QStringLiteral("已暂停"), WorkspaceTheme::secondary()));
    badges->addWidget(new WorkspaceBadge(QStringLiteral("推送失败"), WorkspaceTheme::red()));
    // This badge and the next use the status style, while the three before them keep the default,
    // so both styles can be compared in one row.
    badges->addWidget(new WorkspaceBadge(QStringLiteral("已存入钥匙串"), WorkspaceTheme::green(),
                                         WorkspaceBadgeStyle::status));
    badges->addWidget(
        new WorkspaceBadge(QStringLiteral("未配置"), WorkspaceTheme::gray(), WorkspaceBadgeStyle::status));
    // Without this stretch the spare width would be shared out among the badges instead of staying
    // to their right.
    badges->addStretch(1);
    status->contentLayout()->addLayout(badges);
    panels->addWidget(status, 1);

    auto* trend = new WorkspacePanel(QStringLiteral("近 7 天新增文献"));
    trend->contentLayout()->addWidget(new WorkspaceBadge(
        QStringLiteral("很长的徽标文字也只会变宽，不会换行或被截断"), WorkspaceTheme::orange()));
    panels->addWidget(trend, 1);

    auto* cards = rowIn(column, 20);
    auto* card = new OutputSectionCard(WorkspaceTheme::blue());
    auto* cardHeader = new QHBoxLayout;
    auto* toggle = new QCheckBox(QStringLiteral("启用 PDF 导出"));
    toggle->setFont(WorkspaceTheme::font(WorkspaceTextStyle::headline));
    toggle->setChecked(true);
    cardHeader->addWidget(toggle);
    cardHeader->addStretch(1);
    cardHeader->addWidget(new WorkspaceBadge(QStringLiteral("已开启"), WorkspaceTheme::accent()));
    card->contentLayout()->addLayout(cardHeader);
    auto* summary =
        new WorkspaceLabel(QStringLiteral("/home/研究者/Documents/Vellicor Reports"),
                           WorkspaceTheme::font(WorkspaceTextStyle::caption), WorkspaceTheme::secondary());
    // Lets the reader select and copy the path.
    summary->setSelectable(true);
    card->contentLayout()->addWidget(summary);
    cards->addWidget(card, 1);

    auto* group = new WorkspaceGroupBox(QStringLiteral("更新"));
    group->contentLayout()->setSpacing(12);
    group->contentLayout()->addWidget(
        new DetailPair(QStringLiteral("当前版本"), QStringLiteral("0.1.0 (42)")));
    // A value too long for one line, next to the short version above, shows how the pair wraps.
    group->contentLayout()->addWidget(new DetailPair(
        QStringLiteral("结果"),
        QStringLiteral(
            "PDF 已保存；打印机队列不可用，已跳过。Notion 页面已创建，较长的值会换到下一行继续显示。")));
    cards->addWidget(group, 1);

    // Three lines parted by newlines, each awkward in its own way: a statement with brackets, a
    // short header, and an address with no spaces at which it could break.
    column->addWidget(new DetailBlock(
        QStringLiteral("错误"),
        QStringLiteral(
            "SQLite 执行失败: database is locked [UPDATE papers SET status = ? WHERE id = ?]\n"
            "retry-after: 120\n"
            "https://api.openalex.org/works?filter=primary_location.source.issn:0000-0000|1111-1111|"
            "2222-2222|3333-3333|4444-4444|5555-5555|6666-6666&per-page=200&page=1&sort=publication_date")));
    // The last item takes the height left over, so the rows above keep their natural height when
    // the picture is taller than they need.
    column->addStretch(1);
    return page;
}

// Shows the parts that take input or report progress: a form and chips in the upper row, then
// disclosures, spinners, messages and empty states in the lower one. Nothing is connected to the
// controls, so their state is just what is set here.
QWidget* controlsScene() {
    QVBoxLayout* column = nullptr;
    QWidget* page = pageOf(column);
    auto* top = rowIn(column, 20);

    auto* form = new WorkspacePanel(std::nullopt);
    form->contentLayout()->setSpacing(14);
    auto* segmented = new WorkspaceSegmentedControl;
    // The first option passes false as its third field, while the selection is on the second, so
    // both states stand side by side.
    segmented->setOptions({{QStringLiteral("0"), QStringLiteral("按期刊订阅"), false},
                           {QStringLiteral("1"), QStringLiteral("按主题订阅")}});
    segmented->setSelection(QStringLiteral("1"));
    // The cap keeps the control from filling the whole panel; the second one gets a narrower cap,
    // 230.
    segmented->setMaximumWidth(340);
    form->contentLayout()->addWidget(segmented);
    auto* mode = new WorkspaceSegmentedControl;
    mode->setOptions({{QStringLiteral("false"), QStringLiteral("摘要阅读")},
                      {QStringLiteral("true"), QStringLiteral("优先全文")}});
    mode->setSelection(QStringLiteral("false"));
    mode->setMaximumWidth(230);
    form->contentLayout()->addWidget(mode);
    auto* batch = new WorkspaceStepper;
    batch->setRange(1, 10);
    batch->label()->setFont(WorkspaceTheme::systemFont(19, QFont::Medium));
    // The formatter makes the label from the value, so the 5 set below reads 最多 5 篇.
    batch->setLabelFormatter([](int value) { return QStringLiteral("最多 %1 篇").arg(value); });
    batch->setValue(5);
    form->contentLayout()->addWidget(batch);
    auto* interval = new WorkspaceStepper;
    interval->setRange(1, 30);
    interval->setLabelFormatter([](int value) { return QStringLiteral("每 %1 天抓取一次").arg(value); });
    // With the range 1 to 30 the label reads 每 45 天抓取一次. The value must not be clamped on the way
    // in, or the page would show a setting that differs from the stored one.
    interval->setValue(45); // stored outside the range: shown as stored
    form->contentLayout()->addWidget(interval);
    // The field is left empty so that its placeholder shows.
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("例如：数字人文中的文本挖掘"));
    auto* row = new WorkspaceFormRow(QStringLiteral("研究问题"), field);
    row->setNote(QStringLiteral("用一句话描述要持续追踪的问题。"));
    form->contentLayout()->addWidget(row);
    top->addWidget(form, 1);

    auto* chips = new WorkspacePanel(QStringLiteral("研究方向"));
    chips->contentLayout()->setSpacing(14);
    auto* topicArea = new QWidget;
    // Passing topicArea installs the layout on it, so chips added to the flow become its children
    // and move to a new line when the width runs out.
    auto* flow = new FlowLayout(8, 8, topicArea);
    // One style serves all the topic chips and is filled in before the loop, since each chip is
    // given it when constructed.
    WorkspaceChipStyle topicStyle;
    topicStyle.fill = WorkspaceTheme::accent().withOpacity(0.06);
    // A clear stroke leaves the chip without a visible border; the faint accent fill, at 6
    // percent, marks its shape.
    topicStyle.stroke = WorkspaceColor::clear();
    topicStyle.cornerRadius = 6;
    topicStyle.horizontalPadding = 9;
    topicStyle.verticalPadding = 9;
    for (const auto& topic :
         {QStringLiteral("数字人文"), QStringLiteral("计算语言学"), QStringLiteral("Digital Humanities"),
          QStringLiteral("科学计量学"), QStringLiteral("知识图谱与语义网")}) {
        auto* chip = new WorkspaceChip(topic, topicStyle);
        // The topic is joined to the last text, so each remove button has wording of its own and
        // can be told apart without seeing the chip.
        chip->setRemovable(QStringLiteral("xmark"), WorkspaceTheme::secondary(),
                           QStringLiteral("删除研究方向：") + topic);
        flow->addWidget(chip);
    }
    chips->contentLayout()->addWidget(topicArea);
    auto* weekdays = new QHBoxLayout;
    weekdays->setSpacing(8);
    int index = 0;
    for (const auto& day :
         {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
          QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日")}) {
        auto* chip = new WorkspaceChip(day);
        chip->setCheckable(true);
        // The index is compared before it is raised: Monday to Friday are 0 to 4 and come out
        // checked, Saturday and Sunday are 5 and 6 and do not.
        chip->setChecked(index++ < 5);
        weekdays->addWidget(chip);
    }
    weekdays->addStretch(1);
    chips->contentLayout()->addLayout(weekdays);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* fetch = new WorkspaceButton(QStringLiteral("抓取新文献"));
    fetch->setSymbol(QStringLiteral("arrow.down.to.line"));
    buttons->addWidget(fetch);
    auto* digest = new WorkspaceButton(QStringLiteral("生成并推送报告"), WorkspaceButtonKind::prominent);
    digest->setSymbol(QStringLiteral("play"));
    buttons->addWidget(digest);
    auto* busy = new WorkspaceButton(QStringLiteral("报告生成中…"), WorkspaceButtonKind::prominent);
    // Disabled while of the prominent kind, so it can be compared with the enabled prominent
    // button before it.
    busy->setEnabled(false);
    buttons->addWidget(busy);
    buttons->addWidget(new WorkspaceButton(QStringLiteral("恢复默认值"), WorkspaceButtonKind::link));
    buttons->addStretch(1);
    chips->contentLayout()->addLayout(buttons);
    top->addWidget(chips, 1);

    auto* middle = rowIn(column, 20);
    auto* details = new WorkspacePanel(std::nullopt);
    details->contentLayout()->setSpacing(10);
    auto* open = new WorkspaceDisclosure(QStringLiteral("目标与详细设置"));
    // Expanded in code, so its content is visible in a still picture. The second disclosure stays
    // as constructed and is given no content.
    open->setExpanded(true);
    open->contentLayout()->addWidget(
        new DetailPair(QStringLiteral("保存位置"), QStringLiteral("~/Documents/Vellicor Reports")));
    details->contentLayout()->addWidget(open);
    auto* closed = new WorkspaceDisclosure(QStringLiteral("诊断详情"));
    closed->titleLabel()->setTextStyle(WorkspaceTextStyle::caption);
    details->contentLayout()->addWidget(closed);
    auto* progress = new QHBoxLayout;
    progress->setSpacing(10);
    // The four sizes stand in one row from mini to large, with a label at the end to show how they
    // line up with text.
    progress->addWidget(new WorkspaceSpinner(WorkspaceControlSize::mini));
    progress->addWidget(new WorkspaceSpinner(WorkspaceControlSize::small));
    progress->addWidget(new WorkspaceSpinner(WorkspaceControlSize::regular));
    progress->addWidget(new WorkspaceSpinner(WorkspaceControlSize::large));
    progress->addWidget(new WorkspaceLabel(QStringLiteral("正在从 Notion 读取已授权目标…"),
                                           WorkspaceTheme::font(WorkspaceTextStyle::body),
                                           WorkspaceTheme::secondary()));
    progress->addStretch(1);
    details->contentLayout()->addLayout(progress);
    auto* saved = new InlineStatusMessageBox;
    // The two messages differ in text, in the colour of fill and border, and in the last flag,
    // which is false here and true for the failure. Fill and border share one colour at 12 and 30
    // percent opacity.
    saved->setMessage(InlineStatusMessage{QStringLiteral("已保存到 Zotero：数字人文研究综述"),
                                          WorkspaceTheme::green().withOpacity(0.12),
                                          WorkspaceTheme::green().withOpacity(0.3), false});
    details->contentLayout()->addWidget(saved);
    auto* failed = new InlineStatusMessageBox;
    failed->setMessage(InlineStatusMessage{QStringLiteral("连接未完成，请检查网络或服务地址后重试。"),
                                           WorkspaceTheme::red().withOpacity(0.12),
                                           WorkspaceTheme::red().withOpacity(0.3), true});
    details->contentLayout()->addWidget(failed);
    middle->addWidget(details, 1);

    auto* database =
        new DatabasePanel(QStringLiteral("单篇文献详情"), QStringLiteral("doc.text.magnifyingglass"));
    database->contentLayout()->addWidget(
        new WorkspaceEmptyState(QStringLiteral("暂无论文"), QStringLiteral("doc.text.magnifyingglass")));
    middle->addWidget(database, 1);
    // Made without a title or symbol, unlike the panel before it. Its empty state also has a
    // third, explanatory text, so the short and long forms appear next to each other.
    auto* history = new DatabasePanel;
    history->contentLayout()->addWidget(
        new WorkspaceEmptyState(QStringLiteral("还没有运行记录"), QStringLiteral("clock.arrow.circlepath"),
                                QStringLiteral("抓取或生成报告后，运行过程会出现在这里。")));
    middle->addWidget(history, 1);
    return page;
}

// Every symbol as the application draws it (from the desktop theme where
// it has one), or, with `ownDrawings`, the kit's own drawings, larger.
QWidget* iconsScene(bool ownDrawings) {
    if (ownDrawings) {
        // The driver restores the desktop theme before the next scene.
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QStringLiteral("vellicor-no-theme"));
    }
    const int side = ownDrawings ? 32 : 18;
    QVBoxLayout* column = nullptr;
    QWidget* page = pageOf(column);
    auto* panel = new WorkspacePanel(std::nullopt);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(ownDrawings ? 6 : 10);
    // The names come from the kit itself, so a symbol added there appears here without a change to
    // this scene. The grid grows downwards, and the scene's fixed height may then need raising.
    const QStringList symbols = WorkspaceIcons::symbolNames();
    const WorkspaceColor tints[] = {WorkspaceTheme::primary(), WorkspaceTheme::accent(),
                                    WorkspaceTheme::secondary()};
    for (int index = 0; index < symbols.size(); ++index) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(8);
        // The tint follows index % 3, the same as the column, so each column has a single colour:
        // primary, accent, then secondary.
        cell->addWidget(new WorkspaceSymbol(symbols[index], side, tints[index % 3]));
        cell->addWidget(new WorkspaceLabel(symbols[index], WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                           WorkspaceTheme::secondary()));
        cell->addStretch(1);
        // Fills row by row, three to a row: index 7 lands in row 2, column 1, both counted from 0.
        grid->addLayout(cell, index / 3, index % 3);
    }
    panel->contentLayout()->addLayout(grid);
    column->addWidget(panel);
    column->addStretch(1);
    return page;
}

} // namespace

// The first two builders take no argument and are listed directly; iconsScene() needs a lambda to
// fix its flag. Its larger drawings get a taller picture, 800 instead of 640. The scene that
// changes the icon theme stands last in this list.
std::vector<ScreenshotScene> kitGalleryScenes() {
    return {
        {QStringLiteral("kit-basics"), QSize(980, 760), basicsScene},
        {QStringLiteral("kit-controls"), QSize(980, 760), controlsScene},
        {QStringLiteral("kit-icons"), QSize(980, 640), [] { return iconsScene(false); }},
        {QStringLiteral("kit-icons-own"), QSize(980, 800), [] { return iconsScene(true); }},
    };
}

} // namespace vellicor::screenshots
