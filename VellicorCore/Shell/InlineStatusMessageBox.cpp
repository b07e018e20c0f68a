/*
 * Shows or hides a coloured status box according to an optional message. `setMessage` is the one
 * place that changes text, colours and visibility, and the constructor calls it too.
 */
#include "Shell/InlineStatusMessageBox.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>

namespace vellicor {

InlineStatusMessageBox::InlineStatusMessageBox(QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_label(new WorkspaceLabel(QString(),
                                 WorkspaceTheme::font(WorkspaceTextStyle::subheadline, QFont::Medium),
                                 WorkspaceTheme::primary(), this)) {
    m_label->setObjectName(QStringLiteral("statusText"));
    m_label->setWordWrap(true);
    m_label->setSelectable(true);
    setCornerRadius(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(m_label);
    // Starts without a message, and so hidden.
    setMessage(std::nullopt);
}

void InlineStatusMessageBox::setMessage(const std::optional<InlineStatusMessage>& message) {
    m_message = message;
    // With no message the label and colours keep their last values, unseen; `message()` tells
    // whether there is one.
    if (message) {
        m_label->setText(message->text);
        setFill(message->color);
        setStroke(message->stroke);
    }
    setVisible(message.has_value());
}

} // namespace vellicor
