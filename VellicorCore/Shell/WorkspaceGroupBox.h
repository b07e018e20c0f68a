#pragma once

#include "Shell/WorkspaceRoundedBox.h"

#include <optional>

class QVBoxLayout;

namespace vellicor {

class WorkspaceLabel;

// The pages' group box, drawn as a panel without a title: its label in
// the headline font 16 px above its content (no label row when the group
// box has none), 20 px of margin, surface fill, 1-pixel border, radius 10,
// as wide as offered. GUI thread only.
class WorkspaceGroupBox : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    explicit WorkspaceGroupBox(std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);

    void setLabel(const std::optional<QString>& label);
    QVBoxLayout* contentLayout() const { return m_content; }

private:
    WorkspaceLabel* m_label;
    QVBoxLayout* m_content;
};

} // namespace vellicor
