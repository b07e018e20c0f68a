#pragma once

#include "Shell/WorkflowEditorForm.h"
#include "Shell/WorkspaceSheet.h"

class QLineEdit;

namespace vellicor {

class WorkspaceButton;
class WorkspaceLabel;

// The create and rename sheet: a title, the name field ("工作流名称"), an
// optional orange hint and the action button, which also answers Return.
// Its action runs once: from the press until the next `setForm`, further
// presses and Returns do nothing; then the form (the state's flag of the
// running action) decides. The name typed comes out as
// `nameEdited`; what is shown, the window's title too, follows `setForm`.
// GUI thread only.
class WorkflowEditorSheet final : public WorkspaceSheet {
    Q_OBJECT
public:
    explicit WorkflowEditorSheet(QWidget* parent = nullptr);

    void setForm(const WorkflowEditorForm& form);
    const WorkflowEditorForm& form() const { return m_form; }
    // A press not yet answered by a form.
    bool isActing() const { return m_acting; }

    QLineEdit* nameField() const { return m_name; }
    WorkspaceButton* actionButton() const { return m_action; }
    WorkspaceLabel* helperLabel() const { return m_helper; }

signals:
    void nameEdited(const QString& name);
    void confirmed();

private:
    void act();
    void refresh();

    WorkflowEditorForm m_form;
    WorkspaceLabel* m_title;
    QLineEdit* m_name;
    WorkspaceLabel* m_helper;
    WorkspaceButton* m_action;
    bool m_acting = false;
};

} // namespace vellicor
