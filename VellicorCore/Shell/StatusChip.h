#pragma once

#include "Shell/WorkspaceRoundedBox.h"

namespace vellicor {

class WorkspaceLabel;

// A status capsule: the text in the caption font, bold, in the tint; 10 px
// left and right and 5 px above and below; filled with the tint at 14 % and
// outlined 1 pixel in the tint at 25 %. Its natural size. GUI thread only.
class StatusChip : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    StatusChip(const QString& text, const WorkspaceColor& tint, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setTint(const WorkspaceColor& tint);
    QString text() const;
    const WorkspaceColor& tint() const { return m_tint; }

private:
    WorkspaceLabel* m_label;
    WorkspaceColor m_tint;
};

} // namespace vellicor
