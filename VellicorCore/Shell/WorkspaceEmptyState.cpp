/*
 * Lays out a symbol, a title and a description in a column and keeps it in the vertical middle.
 * The description label always exists, and setDescription decides whether it is seen.
 */
#include "Shell/WorkspaceEmptyState.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceSymbol.h"
#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

WorkspaceEmptyState::WorkspaceEmptyState(const QString& title, const QString& symbol,
                                         std::optional<QString> description, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new WorkspaceSymbol(symbol, 40, WorkspaceTheme::secondary(), this))
    , m_title(new WorkspaceLabel(title, WorkspaceTheme::font(WorkspaceTextStyle::title2, QFont::Bold),
                                 WorkspaceTheme::primary(), this))
    , m_description(new WorkspaceLabel(QString(), WorkspaceTheme::font(WorkspaceTextStyle::callout),
                                       WorkspaceTheme::secondary(), this)) {
    m_symbol->setObjectName(QStringLiteral("emptySymbol"));
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    m_description->setObjectName(QStringLiteral("emptyDescription"));
    // Both texts wrap and centre their lines, because the labels are added without an alignment
    // and so span the full width.
    for (auto* label : {m_title, m_description}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which centres the block.
    layout->addStretch(1);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
    // Called at the end so that the constructor and later callers follow the same rule for a
    // missing text.
    setDescription(description);
}

void WorkspaceEmptyState::setTitle(const QString& title) {
    m_title->setText(title);
}

void WorkspaceEmptyState::setDescription(const std::optional<QString>& description) {
    m_description->setText(description.value_or(QString()));
    // No value and an empty string are treated alike: the label is hidden and takes no room, so
    // the remaining symbol and title stay centred.
    m_description->setVisible(description.has_value() && !description->isEmpty());
}

} // namespace vellicor
