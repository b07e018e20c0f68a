/*
 * Builds a scrolling page from a header and an empty column that callers fill through
 * `contentLayout()`, both inside one page widget given to the scroll area.
 */
#include "Shell/FormSectionContainer.h"

#include "Shell/WorkspacePageHeader.h"

#include <utility>

#include <QVBoxLayout>

namespace vellicor {

FormSectionContainer::FormSectionContainer(const QString& title, std::optional<QString> subtitle,
                                           QWidget* parent)
    : WorkspaceScrollArea(Qt::ScrollBarAsNeeded, parent)
    , m_header(nullptr)
    , m_content(new QVBoxLayout) {

    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("formSectionPage"));
    page->setAutoFillBackground(false);
    // Made only now because its parent is the page.
    m_header = new WorkspacePageHeader(title, std::move(subtitle), std::nullopt, page);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(24);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(24);
    layout->addWidget(m_header);
    layout->addLayout(m_content);
    // Keeps header and content at the top when the page is taller than they are.
    layout->addStretch(1);
    setWidget(page);
}

} // namespace vellicor
