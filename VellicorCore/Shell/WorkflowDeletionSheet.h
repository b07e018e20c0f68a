#pragma once

#include "Shell/WorkflowDeletionSheetContent.h"
#include "Shell/WorkspaceSheet.h"

class QVBoxLayout;

namespace vellicor {

class WorkspaceButton;

// The delete sheet: "删除工作流", then either a waiting line while the
// preview is missing, or what will be removed and what stays with "取消"
// and the confirming button (which also answers Return). The confirming
// action runs once: from the press until the next `setContent` further
// presses do nothing (then the content, the state's flag of the running
// deletion, decides); "取消" always works. GUI thread only.
class WorkflowDeletionSheet final : public WorkspaceSheet {
    Q_OBJECT
public:
    explicit WorkflowDeletionSheet(QWidget* parent = nullptr);

    void setContent(const WorkflowDeletionSheetContent& content);
    const WorkflowDeletionSheetContent& content() const { return m_content; }
    // A press not yet answered by content.
    bool isActing() const { return m_acting; }

    WorkspaceButton* confirmButton() const { return m_confirm; }
    WorkspaceButton* cancelButton() const { return m_cancel; }
    // The texts shown, top to bottom (for tests and assistive checks).
    QStringList shownTexts() const;

signals:
    void confirmed();
    void cancelled();

private:
    void rebuild();
    void act();

    WorkflowDeletionSheetContent m_content;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    WorkspaceButton* m_cancel = nullptr;
    WorkspaceButton* m_confirm = nullptr;
    bool m_acting = false;
    bool m_built = false;
};

} // namespace vellicor
