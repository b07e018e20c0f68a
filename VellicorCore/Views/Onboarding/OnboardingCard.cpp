/*
 * Builds an empty rounded card and hands its vertical layout back through `content`, which must
 * not be null; the parent owns the card, the card owns the layout, and callers place both.
 */
#include "Views/Onboarding/OnboardingCard.h"

#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceRoundedBox.h"
#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

WorkspaceRoundedBox* onboardingCard(QWidget* parent, QVBoxLayout** content, int spacing) {
    auto* card = new WorkspaceRoundedBox(parent);
    card->setCornerRadius(16);
    card->setFill(WorkspaceTheme::background());
    card->setStroke(WorkspaceTheme::primary().withOpacity(0.08));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(spacing);
    *content = layout;
    return card;
}

} // namespace vellicor
