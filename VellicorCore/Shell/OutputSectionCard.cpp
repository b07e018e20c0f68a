#include "Shell/OutputSectionCard.h"

#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

OutputSectionCard::OutputSectionCard(const WorkspaceColor& accentColor, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_accentColor(accentColor)
    , m_content(new QVBoxLayout) {
    setFill(WorkspaceTheme::surface());
    setStroke(WorkspaceTheme::border());
    setCornerRadius(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);
    // The outer column (spacing 14) holds only the inner one.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addLayout(m_content);
    // Made taller than its content (beside a taller neighbour), the box
    // keeps the content at its top.
    layout->addStretch(1);
}

} // namespace vellicor
