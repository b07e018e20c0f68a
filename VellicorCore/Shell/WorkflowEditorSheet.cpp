/*
 * Shows a form value and reports edits and confirmation without changing that value itself. Typing
 * emits nameEdited, and the owner is expected to send the new name back through setForm, which
 * stores the form and calls refresh to bring the widgets in line. A click or Return reaches act,
 * which locks until the next setForm.
 */
#include "Shell/WorkflowEditorSheet.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vellicor {

WorkflowEditorSheet::WorkflowEditorSheet(QWidget* parent)
    : WorkspaceSheet(QString(), parent)
    , m_title(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                                 WorkspaceTheme::primary(), this))
    , m_name(new QLineEdit(this))
    , m_helper(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                  WorkspaceTheme::orange(), this))
    , m_action(new WorkspaceButton(QString(), WorkspaceButtonKind::prominent, this)) {
    setMinimumWidth(420);
    setIdealWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    m_name->setPlaceholderText(QStringLiteral("工作流名称"));
    m_name->setMinimumHeight(28);
    layout->addWidget(m_name);
    m_helper->setWordWrap(true);
    layout->addWidget(m_helper);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_action->setDefault(true);
    row->addWidget(m_action);
    layout->addLayout(row);

    // textEdited fires for the user's edits only, so the setText in refresh does not come back as
    // nameEdited.
    connect(m_name, &QLineEdit::textEdited, this, &WorkflowEditorSheet::nameEdited);
    connect(m_name, &QLineEdit::returnPressed, this, &WorkflowEditorSheet::act);
    connect(m_action, &QPushButton::clicked, this, &WorkflowEditorSheet::act);
    refresh();
}

void WorkflowEditorSheet::setForm(const WorkflowEditorForm& form) {
    m_form = form;
    // From here the state answers the last press: its flag holds the
    // button while the action runs.
    m_acting = false;
    refresh();
}

void WorkflowEditorSheet::act() {
    if (m_acting || m_form.actionDisabled) {
        return;
    }
    // Set before the signal, so a slot that calls setForm directly has the last word on the flag.
    m_acting = true;
    refresh();
    emit confirmed();
}

void WorkflowEditorSheet::refresh() {
    setWindowTitle(m_form.title);
    m_title->setText(m_form.title);
    // Only a different text replaces what is typed, so the cursor stays put.
    if (m_name->text() != m_form.name) {
        m_name->setText(m_form.name);
    }
    // An empty hint counts as absent, so it leaves no blank line.
    const bool hasHelper = m_form.helperText && !m_form.helperText->isEmpty();
    m_helper->setVisible(hasHelper);
    m_helper->setText(hasHelper ? *m_form.helperText : QString());
    m_action->setText(m_form.actionTitle);
    m_action->setEnabled(!m_form.actionDisabled && !m_acting);
}

} // namespace vellicor
