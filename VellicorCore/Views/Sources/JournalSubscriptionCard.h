#pragma once

#include "Shell/WorkspaceRoundedBox.h"

#include <QString>

class QVBoxLayout;

namespace vellicor {

class WorkspaceLabel;

// The card of the subscription editor: a headline title with its icon over
// the caller's content, on the workspace surface with a faint outline.
// Dimming only changes the look (55 % opacity); whether its controls work
// is the caller's to decide. GUI thread only.
class JournalSubscriptionCard : public WorkspaceRoundedBox {
    Q_OBJECT
public:
    JournalSubscriptionCard(const QString& title, const QString& systemImage, QWidget* parent = nullptr);

    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }
    // Where the caller puts the card's body.
    QVBoxLayout* content() const { return m_content; }

private:
    QVBoxLayout* m_content;
    bool m_dimmed = false;
};

} // namespace vellicor
