#pragma once

#include "Shell/WorkspaceRoundedBox.h"

namespace vellicor {

class WorkspaceLabel;

// A small label: the text in the caption font and the badge colour, 7 px
// left and right and 4 px above and below, on the badge colour at 10 % in a
// rounded rectangle of radius 5. Always its natural size: a long text
// widens the badge, never wraps or shortens. GUI thread only.
class WorkspaceBadge : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    WorkspaceBadge(const QString& text, const WorkspaceColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const WorkspaceColor& color);
    QString text() const;
    const WorkspaceColor& color() const { return m_color; }

private:
    WorkspaceLabel* m_label;
    WorkspaceColor m_color;
};

} // namespace vellicor
