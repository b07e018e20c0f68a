/*
 * Frames page content in a rounded box under an optional title. The outer layout holds the title,
 * the content column and a closing stretch, in that order, and `setContentFillsHeight` chooses
 * which of the last two takes the spare height.
 */
#include "Shell/WorkspacePanel.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace vellicor {

WorkspacePanel::WorkspacePanel(std::optional<QString> title, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_title(new WorkspaceLabel(QString(), WorkspaceTextStyle::headline, this))
    , m_layout(new QVBoxLayout(this))
    , m_content(new QVBoxLayout) {
    setFill(WorkspaceTheme::surface());
    setStroke(WorkspaceTheme::border());
    setCornerRadius(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->setMinimumHeight(QFontMetrics(m_title->font()).height());
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);

    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(16);
    m_layout->addWidget(m_title);
    m_layout->addLayout(m_content);
    // Made taller than its content (beside a taller neighbour), the panel
    // keeps the content at its top, unless the content is to fill it.
    m_layout->addStretch(1);
    setTitle(title);
}

void WorkspacePanel::setContentFillsHeight(bool fills) {
    m_layout->setStretchFactor(m_content, fills ? 1 : 0);
    // The closing stretch is found as the last item, so nothing may be added to `m_layout` after
    // it. Both factors change together; if both were 1, the column would have to share the spare
    // height with the stretch.
    m_layout->setStretch(m_layout->count() - 1, fills ? 0 : 1);
}

void WorkspacePanel::setTitle(const std::optional<QString>& title) {
    m_title->setText(title.value_or(QString()));
    m_title->setVisible(title.has_value());
}

} // namespace vellicor
