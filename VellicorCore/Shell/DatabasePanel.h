#pragma once

#include "Shell/WorkspaceRoundedBox.h"

#include <optional>

class QVBoxLayout;

namespace vellicor {

class WorkspaceLabel;
class WorkspaceSymbol;

// The paper library's titled panel: a heading (headline, primary; with the
// symbol before it when one is given) only when the title is given and not
// empty, 12 px above the content (no gap without a heading); 18 px of
// margin; surface fill with a 1-pixel outline of the text colour at 8 %,
// radius 10. It and its content take all the room offered in both
// directions. GUI thread only.
class DatabasePanel : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    explicit DatabasePanel(std::optional<QString> title = std::nullopt,
                           std::optional<QString> systemImage = std::nullopt, QWidget* parent = nullptr);

    void setHeading(const std::optional<QString>& title, const std::optional<QString>& systemImage);
    QVBoxLayout* contentLayout() const { return m_content; }

private:
    QWidget* m_heading;
    WorkspaceSymbol* m_symbol;
    WorkspaceLabel* m_title;
    QVBoxLayout* m_layout;
    QVBoxLayout* m_content;
};

} // namespace vellicor
