#pragma once

#include "Shell/WorkspaceRoundedBox.h"

namespace vellicor {

class WorkspaceLabel;

// How a badge is drawn.
enum class WorkspaceBadgeStyle {
    // A small label: the caption font in the colour, 7 px left and right and
    // 4 px above and below, on the colour at 10 % in a rounded rectangle of
    // radius 5.
    tag,
    // A status capsule: the caption font, bold, in the colour; 10 px left and
    // right and 5 px above and below; filled with the colour at 14 % and
    // outlined 1 pixel in the colour at 25 %.
    status,
};

// A text in a capsule, always its natural size: a long text widens the
// badge, never wraps or shortens. GUI thread only.
class WorkspaceBadge : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    WorkspaceBadge(const QString& text, const WorkspaceColor& color, QWidget* parent = nullptr);
    WorkspaceBadge(const QString& text, const WorkspaceColor& color, WorkspaceBadgeStyle style,
                   QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const WorkspaceColor& color);
    QString text() const;
    const WorkspaceColor& color() const { return m_color; }
    WorkspaceBadgeStyle style() const { return m_style; }

private:
    WorkspaceBadgeStyle m_style;
    WorkspaceLabel* m_label;
    WorkspaceColor m_color;
};

} // namespace vellicor
