/*
 * Builds simple pages and sheets that fill the places of the real ones while still following the
 * root frame's state. Most pages are a header above an empty state; the outputs section uses a
 * form container, and the database section adds a status box that follows the frame's Zotero
 * status. Sheets carry a window title, which is set even when the rest stays empty, and otherwise
 * a button that closes their window.
 */
#include "ShellSupport/StandInPageFactory.h"

#include "Shell/FormSectionContainer.h"
#include "Shell/InlineStatusMessageBox.h"
#include "Shell/RootFrame.h"
#include "Shell/RootScreenPresenter.h"
#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceEmptyState.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspacePageHeader.h"

#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>

namespace vellicor::test {

namespace {

// The line every stand-in page and sheet shows.
QString standInText() {
    return QStringLiteral("测试用的页面");
}

// The title of each stand-in sheet.
QString sheetTitle(RootSheetKind kind) {
    switch (kind) {
    case RootSheetKind::scheduleEditor:
        return QStringLiteral("自动运行计划");
    case RootSheetKind::notionTargetPicker:
        return QStringLiteral("选择 Notion 目标");
    case RootSheetKind::feedback:
        return QStringLiteral("发送反馈");
    }
    // Reached only for a value outside the enumerators, and gives an empty title.
    return {};
}

QWidget* standInPage(const QString& title, const QString& symbol, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(new WorkspacePageHeader(title, std::nullopt, std::nullopt, page));
    // The stretch of 1 gives the empty state all the height the header leaves.
    layout->addWidget(new WorkspaceEmptyState(standInText(), symbol, std::nullopt, page), 1);
    return page;
}

} // namespace

QWidget* StandInPageFactory::makePage(SidebarSection section, RootFrame& frame, QWidget* parent) {
    const auto title = RootScreenPresenter::sectionTitle(section);
    const auto symbol = RootScreenPresenter::sectionSymbol(section);
    if (section == SidebarSection::outputs) {
        auto* container =
            new FormSectionContainer(title, QStringLiteral("选择报告的保存位置与推送目标。"), parent);
        container->contentLayout()->addWidget(new WorkspaceEmptyState(standInText(), symbol));
        return container;
    }
    auto* page = standInPage(title, symbol, parent);
    if (section == SidebarSection::database) {
        auto* inlineStatus = new InlineStatusMessageBox(page);
        // The signal reports only later changes, so the current status is applied once by hand.
        inlineStatus->setMessage(frame.inlineZoteroStatus());
        // Index 1 places the box between the header and the empty state. The cast relies on
        // standInPage() installing a QVBoxLayout.
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(1, inlineStatus);
        // The box is the connection's context, so the connection ends with the box, and the frame
        // is the sender, so the captured reference is not used after the frame is gone.
        QObject::connect(&frame, &RootFrame::inlineZoteroStatusChanged, inlineStatus,
                         [inlineStatus, &frame] { inlineStatus->setMessage(frame.inlineZoteroStatus()); });
    }
    return page;
}

QWidget* StandInPageFactory::makeOnboarding(RootFrame& frame, QWidget* parent) {
    static_cast<void>(frame);
    return standInPage(QStringLiteral("欢迎使用"), QStringLiteral("book.closed"), parent);
}

QWidget* StandInPageFactory::makeSheetContent(RootSheetKind kind, RootFrame& frame, QWidget* parent) {
    auto* content = new QWidget(parent);
    content->setWindowTitle(sheetTitle(kind));
    // Without a selected workflow the schedule editor has nothing to edit: the sheet keeps its
    // title but gets no layout, text or close button.
    if (kind == RootSheetKind::scheduleEditor && !frame.hasSelectedWorkflow()) {
        return content;
    }
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new WorkspaceLabel(sheetTitle(kind), WorkspaceTextStyle::title2, content));
    layout->addWidget(new WorkspaceLabel(standInText(), WorkspaceTextStyle::body, content));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new WorkspaceButton(QStringLiteral("关闭"), WorkspaceButtonKind::standard, content);
    // The window is looked up at the click and not here, because the content may be placed into
    // its sheet window later.
    QObject::connect(close, &QPushButton::clicked, content, [content] { content->window()->close(); });
    row->addWidget(close);
    layout->addLayout(row);
    return content;
}

} // namespace vellicor::test
