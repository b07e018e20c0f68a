#pragma once

#include "Shell/WorkspaceRoundedBox.h"

class QVBoxLayout;

namespace vellicor {

// A card of the output settings: its content in a column 12 px apart, 16 px
// of margin, on the surface colour with the 1-pixel border and corner
// radius 10, as wide as offered. The accent colour is kept for the caller;
// the card's own drawing does not use it. GUI thread only.
class OutputSectionCard : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    explicit OutputSectionCard(const WorkspaceColor& accentColor, QWidget* parent = nullptr);

    const WorkspaceColor& accentColor() const { return m_accentColor; }
    QVBoxLayout* contentLayout() const { return m_content; }

private:
    WorkspaceColor m_accentColor;
    QVBoxLayout* m_content;
};

} // namespace vellicor
