/*
 * Builds a rounded box with a headline row above an empty column that callers fill through
 * `contentLayout()`. The constructor nests that column in the outer layout, then hands the initial
 * label to `setLabel`, which decides whether the row shows.
 */
#include "Shell/WorkspaceGroupBox.h"

#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <QVBoxLayout>

namespace vellicor {

WorkspaceGroupBox::WorkspaceGroupBox(std::optional<QString> label, QWidget* parent)
    : WorkspaceRoundedBox(parent)
    , m_label(new WorkspaceLabel(QString(), WorkspaceTextStyle::headline, this))
    , m_content(new QVBoxLayout) {
    setFill(WorkspaceTheme::surface());
    setStroke(WorkspaceTheme::border());
    setCornerRadius(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_label->setObjectName(QStringLiteral("groupLabel"));
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(m_label);
    layout->addLayout(m_content);
    // Made taller than its content (beside a taller neighbour), the box
    // keeps the content at its top.
    layout->addStretch(1);
    setLabel(label);
}

void WorkspaceGroupBox::setLabel(const std::optional<QString>& label) {
    m_label->setText(label.value_or(QString()));
    // A hidden widget takes no room in a box layout, nor does its gap, so with a null or empty
    // label the content starts right at the margin.
    m_label->setVisible(label.has_value() && !label->isEmpty());
}

} // namespace vellicor
