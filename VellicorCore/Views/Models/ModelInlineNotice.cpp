/*
 * Paints a model screen's outcome: `apply` turns the view's tone into one palette colour and gives
 * it to the icon, the text and, at 7 %, the box behind them, so the three cannot disagree.
 */
#include "Views/Models/ModelInlineNotice.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QAccessible>
#include <QHBoxLayout>

namespace vellicor {

WorkspaceColor modelToneColor(ModelTone tone) {
    switch (tone) {
    case ModelTone::green:
        return WorkspaceTheme::green();
    case ModelTone::red:
        return WorkspaceTheme::red();
    case ModelTone::orange:
        return WorkspaceTheme::orange();
    // Secondary leaves the switch for the return at the end, which also serves a value outside the
    // enumeration.
    case ModelTone::secondary:
        break;
    }
    return WorkspaceTheme::secondary();
}

ModelInlineNotice::ModelInlineNotice(QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_icon(new WorkspaceSymbol(QStringLiteral("checkmark.circle"), 15, WorkspaceTheme::green(), this))
    , m_text(new WorkspaceLabel(QString(), WorkspaceTextStyle::callout, this)) {
    setCornerRadius(8);
    m_text->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(6);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void ModelInlineNotice::apply(const ModelInlineNoticeView& view) {
    const auto color = modelToneColor(view.tone);
    m_icon->setSymbol(view.icon);
    m_icon->setTint(color);
    m_text->setInk(color);
    setFill(color.withOpacity(0.07));
    // The profile sheet applies its notice again on each chrome refresh, so equal text is skipped
    // here; otherwise a screen reader would repeat the same outcome.
    if (m_text->text() != view.text) {
        m_text->setText(view.text);
        // Screen readers announce the new outcome.
        QAccessibleEvent event(m_text, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString ModelInlineNotice::text() const {
    return m_text->text();
}

} // namespace vellicor
