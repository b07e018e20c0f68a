/*
 * Keeps a chip's label, fill and outline in one colour by routing the constructor and later
 * changes through setTint, while the text lives only in the label.
 */
#include "Shell/StatusChip.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>

namespace vellicor {

StatusChip::StatusChip(const QString& text, const WorkspaceColor& tint, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_label(new WorkspaceLabel(text, WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold), tint,
                                 this)) {
    m_label->setObjectName(QStringLiteral("chipText"));
    setCornerRadius(capsule);
    // Fixed in both directions, so a layout neither stretches nor squeezes the capsule.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    setTint(tint);
}

void StatusChip::setText(const QString& text) {
    m_label->setText(text);
}

QString StatusChip::text() const {
    return m_label->text();
}

// Ink, fill and outline derive from the same tint and must change together; m_tint keeps the
// full-strength colour that tint() returns.
void StatusChip::setTint(const WorkspaceColor& tint) {
    m_tint = tint;
    m_label->setInk(tint);
    setFill(tint.withOpacity(0.14));
    setStroke(tint.withOpacity(0.25));
}

} // namespace vellicor
