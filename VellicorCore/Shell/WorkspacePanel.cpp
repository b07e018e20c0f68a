#include "Shell/WorkspacePanel.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace vellicor {

WorkspacePanel::WorkspacePanel(std::optional<QString> title, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_title(new WorkspaceLabel(QString(), WorkspaceTextStyle::headline, this))
    , m_content(new QVBoxLayout) {
    setFill(WorkspaceTheme::surface());
    setStroke(WorkspaceTheme::border());
    setCornerRadius(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->setMinimumHeight(QFontMetrics(m_title->font()).height());
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addLayout(m_content);
    setTitle(title);
}

void WorkspacePanel::setTitle(const std::optional<QString>& title) {
    m_title->setText(title.value_or(QString()));
    m_title->setVisible(title.has_value());
}

} // namespace vellicor
