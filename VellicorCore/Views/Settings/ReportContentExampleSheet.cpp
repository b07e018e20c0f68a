/*
 * Supplies the fixed texts that explain report modules and shows the samples in a small reading
 * window. customizationDescription and customizationExample are plain lookups from a module to a
 * string. The sheet builds its entire content in the constructor from the title and the module
 * list it is given, one block per entry, and does not change it afterwards. A different selection
 * therefore needs a new sheet.
 */
#include "Views/Settings/ReportContentExampleSheet.h"

#include "Shell/ViewText.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceFontDesign.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"
#include "Shell/WorkspacePanel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace vellicor {

// The switch has no default label, so compilers can warn when a module is added without a text
// here. customizationExample is built the same way and needs its own case for the new module.
QString customizationDescription(ReportModule module) {
    switch (module) {
    case ReportModule::originalAbstract:
        return QStringLiteral("保留论文的原始摘要");
    case ReportModule::shortHook:
        return QStringLiteral("用一句话概括论文的主要看点");
    case ReportModule::apaCitation:
        return QStringLiteral("整理作者、年份、标题与出处");
    case ReportModule::abstractTranslation:
        return QStringLiteral("将原文摘要译为中文");
    case ReportModule::plainExplanation:
        return QStringLiteral("用通俗语言解释核心论点");
    case ReportModule::researchQuestion:
        return QStringLiteral("提炼论文试图回答的问题");
    case ReportModule::methodAndEvidence:
        return QStringLiteral("说明研究方法与证据来源");
    case ReportModule::keyFindings:
        return QStringLiteral("概括最重要的发现与结论");
    case ReportModule::contribution:
        return QStringLiteral("说明论文相对既有研究的贡献");
    case ReportModule::detailedArgument:
        return QStringLiteral("展开主要论证的推理过程");
    case ReportModule::limitations:
        return QStringLiteral("指出论证边界与不足");
    case ReportModule::relevance:
        return QStringLiteral("联系已添加的研究方向");
    }
    // Reached by a value that matches no case; the caller then gets a null string, which displays
    // as empty.
    return {};
}

QString customizationExample(ReportModule module) {
    switch (module) {
    case ReportModule::originalAbstract:
        // The paper's own abstract, as published: the one English sample.
        return QStringLiteral(
            "This illustrative study examines how readers evaluate AI-generated summaries and "
            "return to source texts when making scholarly judgments.");
    case ReportModule::shortHook:
        return QStringLiteral("摘要可以缩短阅读时间，但读者仍需回到原文判断证据是否支持结论。");
    case ReportModule::apaCitation:
        // The sample says in its own text that the citation is fictitious, so it cannot be
        // mistaken for a real reference even when read without the note at the top of the sheet.
        return QStringLiteral("示例作者. (示例年份). 人工智能辅助阅读中的判断与理解. 示例期刊, 卷(期), "
                              "页码.（虚构信息，非真实引文）");
    case ReportModule::abstractTranslation:
        return QStringLiteral(
            "这项示例研究考察读者如何评估人工智能生成的摘要，以及他们在形成学术判断时如何返回原文核对。");
    case ReportModule::plainExplanation:
        return QStringLiteral(
            "工具可以帮助读者找到重点。是否接受一个结论，仍取决于读者能否核对它的证据和推理。");
    case ReportModule::researchQuestion:
        return QStringLiteral(
            "当摘要由人工智能提供时，读者依据什么决定哪些结论值得采纳、哪些需要进一步核对？");
    case ReportModule::methodAndEvidence:
        return QStringLiteral(
            "示例采用阅读任务与访谈相结合的方法，对比读者查看摘要、返回原文和修订判断的过程。");
    case ReportModule::keyFindings:
        return QStringLiteral("在示例情境中，读者会借助摘要定位论点，并在遇到证据不足时返回原文。");
    case ReportModule::contribution:
        return QStringLiteral(
            "示例将研究重点放在读者如何核验摘要，为理解工具使用中的判断活动提供一个观察角度。");
    case ReportModule::detailedArgument:
        // Adjacent literals are joined by the compiler, so the split has no effect on the text
        // shown: no space or line break appears between the two halves.
        return QStringLiteral(
            "摘要筛选了信息，但无法保留所有论证条件。读者需要识别被省略的条件，并通过原文核对来"
            "决定结论适用的范围。");
    case ReportModule::limitations:
        return QStringLiteral("示例只涉及一种阅读任务；结论是否适用于其他学科与阅读目的，还需进一步研究。");
    // The real text for this module depends on the user's research topics, which this function
    // does not receive. The sample therefore describes what a report will do and does not imitate
    // one.
    case ReportModule::relevance:
        return QStringLiteral(
            "正式报告会结合你填写的研究方向，说明这篇文献的概念、方法或结论可以如何参与现有研究。");
    }
    return {};
}

QString ReportContentExampleSheet::subtitle(const QString& title) {
    return title + QStringLiteral(" · 按当前勾选内容展示");
}

// Builds from top to bottom: a header with the close button, a note that the content is invented,
// then the scrolling sample. The header and the note sit outside the scroll area, so they stay in
// view however many modules are listed.
ReportContentExampleSheet::ReportContentExampleSheet(const QString& title, std::vector<ReportModule> modules,
                                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reportContentExample"));
    setWindowTitle(QStringLiteral("内容示例"));
    setFixedSize(650, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->addWidget(new WorkspacePageHeader(windowTitle(), subtitle(title), std::nullopt, this), 1);
    auto* done = new WorkspaceButton(QStringLiteral("完成"), WorkspaceButtonKind::standard, this);
    done->setObjectName(QStringLiteral("doneButton"));
    header->addWidget(done, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* note =
        new WorkspaceLabel(QStringLiteral("以下为虚构的排版示例，仅用于说明模块内容，不来自真实论文。"),
                           WorkspaceTextStyle::caption, this);
    note->setInk(WorkspaceTheme::secondary());
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("exampleScroll"));
    // Lets the panel take the width of the viewport, so the wrapping labels break their lines to
    // fit. That matters because the horizontal scroll bar is switched off, and wider text could
    // not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent; setWidget below hands it to the scroll area, which owns it from
    // then on.
    auto* panel = new WorkspacePanel(std::nullopt);
    // Room between one module and the next, so each reads as its own block.
    panel->contentLayout()->setSpacing(18);
    auto* sample =
        new WorkspaceLabel(QString::fromUtf8(sampleTitle),
                           WorkspaceTheme::systemFont(23, QFont::Medium, WorkspaceFontDesign::serif),
                           WorkspaceTheme::primary(), panel);
    sample->setObjectName(QStringLiteral("sampleTitle"));
    sample->setWordWrap(true);
    panel->contentLayout()->addWidget(sample);
    // With an empty list the loop below does not run, so this notice stands in for the blocks and
    // the block count stays 0. The sample title is shown either way.
    if (modules.empty()) {
        auto* empty =
            new WorkspaceLabel(QStringLiteral("尚未选择报告内容。关闭示例后勾选模块，即可在这里查看。"),
                               WorkspaceTextStyle::body, panel);
        empty->setObjectName(QStringLiteral("noModulesNotice"));
        empty->setInk(WorkspaceTheme::secondary());
        empty->setWordWrap(true);
        panel->contentLayout()->addWidget(empty);
    }
    // The list is taken as it comes: order is kept and a module listed twice gets two blocks.
    // Three modules give three blocks and a count of 3.
    for (const auto module : modules) {
        auto* block = new QWidget(panel);
        block->setObjectName(QStringLiteral("moduleBlock"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* name = new WorkspaceLabel(viewText(displayName(module)), WorkspaceTextStyle::headline, block);
        name->setObjectName(QStringLiteral("moduleName"));
        name->setInk(WorkspaceTheme::accent());
        column->addWidget(name);
        auto* text = new WorkspaceLabel(customizationExample(module), WorkspaceTextStyle::body, block);
        text->setObjectName(QStringLiteral("moduleSample"));
        text->setWordWrap(true);
        column->addWidget(text);
        panel->contentLayout()->addWidget(block);
        ++m_blockCount;
    }
    // The scroll area stretches a short panel to the height of the viewport. This stretch absorbs
    // the extra room, so one or two blocks stay together at the top.
    panel->contentLayout()->addStretch(1);
    scroll->setWidget(panel);
    layout->addWidget(scroll, 1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    // Escape clicks the button, so both ways of closing run the same handler. That handler closes
    // window(), the window the sheet sits in, because closing just the sheet would leave an empty
    // frame.
    connect(escape, &QShortcut::activated, done, &QAbstractButton::click);
    connect(done, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

} // namespace vellicor
