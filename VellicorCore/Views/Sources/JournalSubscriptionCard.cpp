/*
 * Builds the card's fixed frame once, a header row above a content layout that starts empty, and
 * later changes nothing but the opacity effect. Callers fill the layout they get from content()
 * and may switch dimming as often as the state changes.
 */
#include "Views/Sources/JournalSubscriptionCard.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellicor {

JournalSubscriptionCard::JournalSubscriptionCard(const QString& title, const QString& systemImage,
                                                 QWidget* parent)
    : WorkspaceRoundedBox(parent) {
    setFill(WorkspaceTheme::surface());
    setStroke(WorkspaceColor::paletteText().withOpacity(0.10));
    setCornerRadius(10.0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new WorkspaceSymbol(systemImage, 15, WorkspaceColor::paletteText()));
    auto* titleLabel = new WorkspaceLabel(title, WorkspaceTextStyle::headline);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    header->addWidget(titleLabel);
    header->addStretch(1);
    layout->addLayout(header);
    m_content = new QVBoxLayout;
    m_content->setSpacing(12);
    layout->addLayout(m_content);
}

void JournalSubscriptionCard::setDimmed(bool dimmed) {
    // The composer calls this on each refresh of its sheet, so an unchanged value must not create
    // another effect.
    if (dimmed == m_dimmed) {
        return;
    }
    m_dimmed = dimmed;
    if (dimmed) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.55);
        setGraphicsEffect(effect);
    } else {
        // The widget owns its graphics effect: setting null deletes the old one and brings back
        // full opacity.
        setGraphicsEffect(nullptr);
    }
}

} // namespace vellicor
