#pragma once

#include "Shell/WorkspaceColor.h"

#include <QWidget>

namespace vellicor {

// A container that draws a rounded rectangle (or a capsule) behind its
// children: a fill and a 1-pixel outline, both `WorkspaceColor`s resolved
// against its palette at every paint. The base of panels, cards, badges,
// chips and status lines. GUI thread only.
class WorkspaceRoundedBox : public QWidget {
    Q_OBJECT

public:
    // A radius below zero draws a capsule (half the height).
    static constexpr double capsule = -1.0;

    explicit WorkspaceRoundedBox(QWidget* parent = nullptr);

    void setFill(const WorkspaceColor& fill);
    void setStroke(const WorkspaceColor& stroke);
    void setCornerRadius(double radius);
    const WorkspaceColor& fill() const { return m_fill; }
    const WorkspaceColor& stroke() const { return m_stroke; }
    double cornerRadius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceColor m_fill;
    WorkspaceColor m_stroke;
    double m_radius = 10.0;
};

} // namespace vellicor
