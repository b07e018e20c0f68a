#pragma once

#include "Domain/SidebarSection.h"
#include "Shell/RootSnapshot.h"

#include <map>

#include <QWidget>

class QAction;
class QComboBox;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace vellicor {

class SidebarRow;
class WorkspaceLabel;

// The main window's sidebar, 190 to 210 px wide: the product mark, the
// workflow picker with its management menu, the pages in the groups
// "工作台" and "工作流配置", the settings row and the cloud-service card.
// It holds no state: `render` shows a snapshot, and the user's choices
// come out as signals for the state to act on. GUI thread only.
class RootSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 190;
    static constexpr int maximumWidth = 210;

    explicit RootSidebar(QWidget* parent = nullptr);

    void render(const RootSnapshot& snapshot);
    QSize sizeHint() const override;

    SidebarRow* row(SidebarSection section) const { return m_rows.at(section); }
    QComboBox* workflowPicker() const { return m_picker; }
    WorkspaceLabel* noWorkflowLabel() const { return m_noWorkflow; }
    QToolButton* managementButton() const { return m_menuButton; }
    QMenu* managementMenu() const { return m_menu; }
    QAction* newWorkflowAction() const { return m_newAction; }
    QAction* renameAction() const { return m_renameAction; }
    QAction* deleteAction() const { return m_deleteAction; }
    QAction* countCaption() const { return m_countCaption; }

signals:
    void sectionChosen(SidebarSection section);
    // The user picked another workflow in the picker.
    void workflowChosen(const QString& workflowID);
    void newWorkflowChosen();
    void renameChosen();
    void deleteChosen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMark(QVBoxLayout* layout);
    void buildWorkflowBlock(QVBoxLayout* layout);
    void buildPageList(QVBoxLayout* layout);
    void buildBottomRows(QVBoxLayout* layout);
    QWidget* buildGroup(const QString& title, const std::vector<SidebarSection>& sections);

    std::map<SidebarSection, SidebarRow*> m_rows;
    QComboBox* m_picker;
    WorkspaceLabel* m_noWorkflow;
    QToolButton* m_menuButton;
    QMenu* m_menu;
    QAction* m_newAction;
    QAction* m_renameAction;
    QAction* m_deleteAction;
    QAction* m_countCaption;
    bool m_rendering = false;
};

} // namespace vellicor
