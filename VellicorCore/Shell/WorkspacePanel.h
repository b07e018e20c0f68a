#pragma once

#include "Shell/WorkspaceRoundedBox.h"

#include <optional>

class QVBoxLayout;

namespace vellicor {

class WorkspaceLabel;

// A content box of a page: an optional title (headline; a given title keeps
// its row even when empty) 16 px above the content, 20 px of margin, on the
// surface colour with the 1-pixel border and corner radius 10. Takes the
// whole width offered. The content goes into `contentLayout()`.
// GUI thread only.
class WorkspacePanel : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    explicit WorkspacePanel(std::optional<QString> title = std::nullopt, QWidget* parent = nullptr);

    void setTitle(const std::optional<QString>& title);
    // The content's own column (no spacing of its own until the page sets one).
    QVBoxLayout* contentLayout() const { return m_content; }
    // Whether the content takes the height the panel is given beyond what
    // it asks for (a list filling a pane); by default it stays at the top.
    void setContentFillsHeight(bool fills);

private:
    WorkspaceLabel* m_title;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_content;
};

} // namespace vellicor
