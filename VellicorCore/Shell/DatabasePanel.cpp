/*
 * Builds a rounded panel from two stacked parts: a heading row with symbol and title, and an empty
 * column that callers fill through `contentLayout()`. The heading parts are created once in the
 * constructor, and `setHeading` then changes their text, visibility and spacing, so a heading can
 * come and go without touching the content.
 */
#include "Shell/DatabasePanel.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellicor {

DatabasePanel::DatabasePanel(std::optional<QString> title, std::optional<QString> systemImage,
                             QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_heading(new QWidget(this))
    , m_symbol(new WorkspaceSymbol(QString(), 16, WorkspaceTheme::primary(), m_heading))
    , m_title(new WorkspaceLabel(QString(), WorkspaceTextStyle::headline, m_heading))
    , m_layout(new QVBoxLayout(this))
    , m_content(new QVBoxLayout) {
    setFill(WorkspaceTheme::surface());
    setStroke(WorkspaceTheme::primary().withOpacity(0.08));
    setCornerRadius(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_heading->setObjectName(QStringLiteral("panelHeading"));
    m_title->setObjectName(QStringLiteral("panelTitle"));
    auto* headingRow = new QHBoxLayout(m_heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setSpacing(6);
    headingRow->addWidget(m_symbol);
    headingRow->addWidget(m_title, 1);

    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    m_layout->setContentsMargins(18, 18, 18, 18);
    m_layout->addWidget(m_heading);
    // The stretch factor gives spare height to the content; the heading has none.
    m_layout->addLayout(m_content, 1);
    // Runs last because it sets the spacing of the layout filled above.
    setHeading(title, systemImage);
}

void DatabasePanel::setHeading(const std::optional<QString>& title,
                               const std::optional<QString>& systemImage) {
    const bool hasHeading = title.has_value() && !title->isEmpty();
    const bool hasSymbol = systemImage.has_value() && !systemImage->isEmpty();
    m_title->setText(title.value_or(QString()));
    m_symbol->setSymbol(systemImage.value_or(QString()));
    // The symbol lies inside the heading, so a symbol given without a title is not seen either.
    m_symbol->setVisible(hasSymbol);
    m_heading->setVisible(hasHeading);
    m_layout->setSpacing(hasHeading ? 12 : 0);
}

} // namespace vellicor
