#include "Shell/WorkspaceBadge.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>

namespace vellicor {

WorkspaceBadge::WorkspaceBadge(const QString& text, const WorkspaceColor& color, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_label(new WorkspaceLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::caption), color, this)) {
    m_label->setObjectName(QStringLiteral("badgeText"));
    m_label->setWordWrap(false);
    setCornerRadius(5);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 4, 7, 4);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    setColor(color);
}

void WorkspaceBadge::setText(const QString& text) {
    m_label->setText(text);
}

QString WorkspaceBadge::text() const {
    return m_label->text();
}

void WorkspaceBadge::setColor(const WorkspaceColor& color) {
    m_color = color;
    m_label->setInk(color);
    setFill(color.withOpacity(0.1));
}

} // namespace vellicor
