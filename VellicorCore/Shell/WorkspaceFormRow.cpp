/*
 * Stacks a title, a caller's field and an optional note in one column. The note label is always
 * there but stays hidden until setNote gets a text that is not empty.
 */
#include "Shell/WorkspaceFormRow.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

WorkspaceFormRow::WorkspaceFormRow(const QString& title, QWidget* field, QWidget* parent)
    : QWidget(parent)
    , m_title(new WorkspaceLabel(title, WorkspaceTheme::font(WorkspaceTextStyle::callout, QFont::Medium),
                                 WorkspaceTheme::primary(), this))
    , m_field(field)
    , m_note(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::caption),
                                WorkspaceTheme::secondary(), this)) {
    m_title->setObjectName(QStringLiteral("fieldTitle"));
    m_note->setObjectName(QStringLiteral("fieldNote"));
    m_note->setWordWrap(true);
    // Ties the title to the field, so that Qt can treat it as that control's label.
    m_title->setBuddy(field);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(m_title);
    // Adding the field to the layout makes this row its parent, so the field is deleted along with
    // the row.
    layout->addWidget(field);
    layout->addWidget(m_note);
    setNote(std::nullopt);
}

void WorkspaceFormRow::setTitle(const QString& title) {
    m_title->setText(title);
}

void WorkspaceFormRow::setNote(const std::optional<QString>& note) {
    m_note->setText(note.value_or(QString()));
    // Hiding an empty note also drops the 7 px gap above it.
    m_note->setVisible(note.has_value() && !note->isEmpty());
}

} // namespace vellicor
