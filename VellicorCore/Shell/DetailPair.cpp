/*
 * Stacks a small label over its value in one widget; the setters replace the texts of the two
 * labels made in the constructor.
 */
#include "Shell/DetailPair.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

DetailPair::DetailPair(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_label(new WorkspaceLabel(label, WorkspaceTheme::font(WorkspaceTextStyle::caption, QFont::Bold),
                                 WorkspaceTheme::secondary(), this))
    , m_value(new WorkspaceLabel(value, WorkspaceTheme::font(WorkspaceTextStyle::body),
                                 WorkspaceTheme::primary(), this)) {
    m_label->setObjectName(QStringLiteral("detailLabel"));
    m_value->setObjectName(QStringLiteral("detailValue"));
    // Long values continue on further lines instead of asking for more width.
    m_value->setWordWrap(true);
    m_value->setSelectable(true);
    auto* layout = new QVBoxLayout(this);
    // Without outer margins the pair's edges are those of its labels, so whoever places pairs
    // decides the distance between them.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_value);
}

void DetailPair::setLabel(const QString& label) {
    m_label->setText(label);
}

void DetailPair::setValue(const QString& value) {
    m_value->setText(value);
}

} // namespace vellicor
