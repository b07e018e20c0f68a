/*
 * Draws a short text in a rounded box whose size follows its label. The style given at
 * construction fixes font, margins and corners, while text and color can change later. One color
 * drives everything: setColor inks the label with it and derives the paler background from it.
 */
#include "Shell/WorkspaceBadge.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QHBoxLayout>

namespace vellicor {

namespace {

bool badgeIsStatus(WorkspaceBadgeStyle style) {
    return style == WorkspaceBadgeStyle::status;
}

QFont badgeFont(WorkspaceBadgeStyle style) {
    return badgeIsStatus(style) ? WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold)
                                : WorkspaceTheme::font(WorkspaceTextStyle::caption);
}

} // namespace

// Without an explicit style the badge is a tag.
WorkspaceBadge::WorkspaceBadge(const QString& text, const WorkspaceColor& color, QWidget* parent)
    : WorkspaceBadge(text, color, WorkspaceBadgeStyle::tag, parent) {}

WorkspaceBadge::WorkspaceBadge(const QString& text, const WorkspaceColor& color, WorkspaceBadgeStyle style,
                               QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_style(style)
    , m_label(new WorkspaceLabel(text, badgeFont(style), color, this)) {
    m_label->setObjectName(badgeIsStatus(style) ? QStringLiteral("chipText") : QStringLiteral("badgeText"));
    m_label->setWordWrap(false);
    setCornerRadius(badgeIsStatus(style) ? capsule : 5);
    // Layouts neither stretch nor squeeze the badge; it keeps its size hint, which suits a label
    // that never wraps.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    if (badgeIsStatus(style)) {
        layout->setContentsMargins(10, 5, 10, 5);
    } else {
        layout->setContentsMargins(7, 4, 7, 4);
    }
    layout->setSpacing(0);
    layout->addWidget(m_label);
    // Comes last because setColor needs both m_label and m_style.
    setColor(color);
}

void WorkspaceBadge::setText(const QString& text) {
    m_label->setText(text);
}

QString WorkspaceBadge::text() const {
    return m_label->text();
}

void WorkspaceBadge::setColor(const WorkspaceColor& color) {
    m_color = color;
    m_label->setInk(color);
    // A status badge gets a fill at 0.14 opacity and a stronger outline at 0.25; a tag gets only a
    // fill at 0.1.
    if (badgeIsStatus(m_style)) {
        setFill(color.withOpacity(0.14));
        setStroke(color.withOpacity(0.25));
    } else {
        setFill(color.withOpacity(0.1));
    }
}

} // namespace vellicor
