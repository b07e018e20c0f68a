#pragma once

#include <optional>

#include "Shell/WorkspaceScrollArea.h"

class QVBoxLayout;

namespace vellicor {

class WorkspacePageHeader;

// A page that scrolls vertically: a page header (title and optional
// subtitle, no eyebrow) and the content below it, 24 px apart, with 20 px
// of room at the bottom, clear of the scroll bar as every page's scrolling
// part is. Transparent, so the page background shows through. GUI thread only.
class FormSectionContainer : public WorkspaceScrollArea {
    Q_OBJECT

public:
    explicit FormSectionContainer(const QString& title, std::optional<QString> subtitle = std::nullopt,
                                  QWidget* parent = nullptr);

    WorkspacePageHeader* header() const { return m_header; }
    // The content's column (its items 24 px apart, as the header is).
    QVBoxLayout* contentLayout() const { return m_content; }

private:
    WorkspacePageHeader* m_header;
    QVBoxLayout* m_content;
};

} // namespace vellicor
