/*
 * Builds the sidebar once from fixed parts and afterwards updates it from snapshots. The
 * constructor lays out the parts and gathers the page rows in one map by section, which serves
 * both the click signals and the selection mark. Data comes in through render, which asks
 * RootScreenPresenter what to show and enable; clicks, menu actions and picker choices leave as
 * signals. A clicked page is therefore marked by render once a snapshot with the new section
 * arrives.
 */
#include "Shell/RootSidebar.h"

#include "Shell/RootScreenPresenter.h"
#include "Shell/SidebarRow.h"
#include "Shell/ViewText.h"
#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellicor {

RootSidebar::RootSidebar(QWidget* parent)
    : QWidget(parent)
    , m_picker(new QComboBox(this))
    , m_noWorkflow(new WorkspaceLabel(QStringLiteral("尚未创建工作流"), WorkspaceTextStyle::body, this))
    , m_menuButton(new QToolButton(this))
    , m_menu(new QMenu(this)) {
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(24);

    // The calls run from the top of the sidebar to the bottom. The last two fill m_rows, so the
    // click signals can be connected only after them.
    buildMark(layout);
    buildWorkflowBlock(layout);
    buildPageList(layout);
    buildBottomRows(layout);
    for (const auto& [section, row] : m_rows) {
        connect(row, &QAbstractButton::clicked, this,
                [this, section = section] { emit sectionChosen(section); });
    }
}

void RootSidebar::buildMark(QVBoxLayout* layout) {
    // Product mark.
    auto* mark = new QHBoxLayout;
    mark->setContentsMargins(8, 12, 8, 0);
    mark->setSpacing(9);
    mark->addWidget(new WorkspaceSymbol(QStringLiteral("book.closed"), 20, WorkspaceTheme::accent(), this));
    mark->addWidget(new WorkspaceLabel(
        QStringLiteral("Mosswick"), WorkspaceTheme::systemFont(21, QFont::Medium, WorkspaceFontDesign::serif),
        WorkspaceTheme::primary(), this));
    mark->addStretch(1);
    layout->addLayout(mark);
}

void RootSidebar::buildWorkflowBlock(QVBoxLayout* layout) {
    // Workflow block.
    auto* block = new QVBoxLayout;
    block->setContentsMargins(8, 0, 8, 0);
    block->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(new WorkspaceLabel(QStringLiteral("当前工作流"),
                                         WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                         WorkspaceTheme::secondary(), this));
    header->addStretch(1);
    m_menuButton->setIcon(WorkspaceIcons::icon(QStringLiteral("ellipsis"), WorkspaceTheme::secondary()));
    m_menuButton->setAutoRaise(true);
    // InstantPopup opens the menu on press, so the button needs no click handler; the style sheet
    // below hides the arrow Qt draws for a menu.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(m_menu);
    m_menuButton->setAccessibleName(QStringLiteral("管理工作流"));
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    header->addWidget(m_menuButton);
    block->addLayout(header);
    m_picker->setAccessibleName(QStringLiteral("当前工作流"));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_picker->setMinimumHeight(30);
    block->addWidget(m_picker);
    // Shares the block with the picker; render shows one of the two, depending on whether there
    // are workflows.
    m_noWorkflow->setInk(WorkspaceTheme::secondary());
    block->addWidget(m_noWorkflow);
    layout->addLayout(block);

    m_newAction = m_menu->addAction(QStringLiteral("新建工作流"));
    m_renameAction = m_menu->addAction(QStringLiteral("重命名"));
    m_menu->addSeparator();
    m_deleteAction = m_menu->addAction(QStringLiteral("删除工作流…"));
    m_countCaption = m_menu->addAction(QString());
    m_countCaption->setEnabled(false);
    connect(m_newAction, &QAction::triggered, this, &RootSidebar::newWorkflowChosen);
    connect(m_renameAction, &QAction::triggered, this, &RootSidebar::renameChosen);
    connect(m_deleteAction, &QAction::triggered, this, &RootSidebar::deleteChosen);
    // Qt raises activated for the user's choice, not for setCurrentIndex, so rendering a selection
    // is not reported back as a choice. The signal carries the id stored as item data, so names
    // need not be unique.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (!m_rendering && index >= 0) {
            emit workflowChosen(m_picker->itemData(index).toString());
        }
    });
}

void RootSidebar::buildPageList(QVBoxLayout* layout) {
    // Page list.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* groups = new QWidget;
    groups->setAutoFillBackground(false);
    auto* groupsLayout = new QVBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->setSpacing(24);
    for (const auto& group : RootScreenPresenter::sidebarGroups()) {
        groupsLayout->addWidget(buildGroup(group.title, group.sections));
    }
    groupsLayout->addStretch(1);
    // setWidget takes ownership of the parentless widget and turns its background filling on, so
    // the fill has to be switched off after this call.
    scroll->setWidget(groups);
    // The scroll area paints its content's ground; the sidebar's own shows through.
    groups->setAutoFillBackground(false);
    // The stretch factor gives the list the spare height, which keeps the rows built next at the
    // bottom edge.
    layout->addWidget(scroll, 1);
}

void RootSidebar::buildBottomRows(QVBoxLayout* layout) {
    // Settings row and cloud-service card.
    auto* bottom = new QVBoxLayout;
    bottom->setSpacing(5);
    auto* settings = new SidebarRow(RootScreenPresenter::sectionTitle(SidebarSection::advanced),
                                    RootScreenPresenter::sectionSymbol(SidebarSection::advanced));
    m_rows[SidebarSection::advanced] = settings;
    bottom->addWidget(settings);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
    bottom->addSpacing(6);
    bottom->addWidget(divider);
    bottom->addSpacing(6);
    auto* card = new SidebarRow(QStringLiteral("云端服务（可选）"), QStringLiteral("person.crop.circle"),
                                SidebarRow::Look::card);
    m_rows[SidebarSection::account] = card;
    bottom->addWidget(card);
    layout->addLayout(bottom);
}

// Builds a heading with its rows and returns them without a parent, for the caller's layout to
// adopt. Each row is also entered in m_rows. A section must appear in one place only: a second row
// would replace the first in the map, and the first would then get no click signal and no
// selection mark.
QWidget* RootSidebar::buildGroup(const QString& title, const std::vector<SidebarSection>& sections) {
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* heading = new WorkspaceLabel(title, WorkspaceTheme::systemFont(11, QFont::Medium),
                                       WorkspaceTheme::secondary(), group);
    heading->setContentsMargins(10, 0, 10, 5);
    layout->addWidget(heading);
    for (const auto section : sections) {
        auto* row =
            new SidebarRow(RootScreenPresenter::sectionTitle(section),
                           RootScreenPresenter::sectionSymbol(section), SidebarRow::Look::page, group);
        m_rows[section] = row;
        layout->addWidget(row);
    }
    return group;
}

// Can be called for any change of state: the picker's entries are rebuilt only when they differ,
// the rest is simply set again.
void RootSidebar::render(const RootSnapshot& snapshot) {
    m_rendering = true;
    for (const auto& [section, row] : m_rows) {
        row->setSelected(section == snapshot.selectedSection);
    }
    const auto& workflows = snapshot.workflows.workflows;
    m_picker->setVisible(!workflows.empty());
    m_noWorkflow->setVisible(workflows.empty());
    // Equal counts are checked first, which keeps the index below in range for workflows. With
    // entries A, B and workflows A, B the flag stays true; if B is renamed to C, entry 1 differs
    // in its text and the list is refilled.
    bool sameEntries = m_picker->count() == static_cast<int>(workflows.size());
    for (int index = 0; sameEntries && index < m_picker->count(); ++index) {
        const auto& workflow = workflows[static_cast<std::size_t>(index)];
        sameEntries = m_picker->itemData(index).toString() == viewText(workflow.id) &&
                      m_picker->itemText(index) == viewText(workflow.name);
    }
    if (!sameEntries) {
        m_picker->clear();
        for (const auto& workflow : workflows) {
            m_picker->addItem(viewText(workflow.name), viewText(workflow.id));
        }
    }
    // Set even when the entries are unchanged, so a selection changed elsewhere shows up. findData
    // gives -1 for an id that is not listed, which leaves the picker without a current entry.
    m_picker->setCurrentIndex(m_picker->findData(RootScreenPresenter::pickerSelection(snapshot)));

    m_menuButton->setToolTip(RootScreenPresenter::managementMenuToolTip(snapshot));
    m_renameAction->setEnabled(RootScreenPresenter::canRenameWorkflow(snapshot));
    m_deleteAction->setEnabled(RootScreenPresenter::canDeleteSelectedWorkflow(snapshot));
    m_countCaption->setText(RootScreenPresenter::workflowCountCaption(snapshot));
    m_rendering = false;
}

// Asks for the full 210 px; a layout short of room can still go down to the minimum of 190.
QSize RootSidebar::sizeHint() const {
    return {maximumWidth, QWidget::sizeHint().height()};
}

void RootSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Resolved against the palette at each paint, so a palette change shows at the next one.
    painter.fillRect(rect(), WorkspaceTheme::sidebar().resolved(palette()));
}

} // namespace vellicor
