#pragma once

#include "Shell/InlineStatusMessage.h"
#include "Shell/WorkspaceRoundedBox.h"

#include <optional>

namespace vellicor {

class WorkspaceLabel;

// Shows an `InlineStatusMessage`: its text (subheadline, medium, primary,
// wrapping, selectable) 12 px left and right and 10 px above and below, as
// wide as offered, on a rounded rectangle (radius 12) in the message's fill
// and outline. Hidden while there is no message. GUI thread only.
class InlineStatusMessageBox : public WorkspaceRoundedBox {
    Q_OBJECT

public:
    explicit InlineStatusMessageBox(QWidget* parent = nullptr);

    void setMessage(const std::optional<InlineStatusMessage>& message);
    const std::optional<InlineStatusMessage>& message() const { return m_message; }

private:
    WorkspaceLabel* m_label;
    std::optional<InlineStatusMessage> m_message;
};

} // namespace vellicor
