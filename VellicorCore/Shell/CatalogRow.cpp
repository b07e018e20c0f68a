/*
 * Builds one search result as a plain widget: a text column that takes the spare width and, beside
 * it, the caller's button held at the top.
 */
#include "Shell/CatalogRow.h"

#include "Shell/KitWidgets.h"
#include "Shell/WorkspaceLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellicor {

QWidget* makeCatalogRow(const QString& name, const QString& title, const QString& subtitle, QWidget* extra,
                        QWidget* action) {
    auto* line = new QWidget;
    line->setObjectName(name);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(new WorkspaceLabel(title, WorkspaceTextStyle::headline));
    texts->addWidget(makeCaption(subtitle));
    // Takes up spare height, so title and caption stay together at the top and `extra`, when
    // given, sits at the column's bottom.
    texts->addStretch(1);
    if (extra != nullptr) {
        texts->addWidget(extra);
    }
    layout->addLayout(texts, 1);
    layout->addWidget(action, 0, Qt::AlignTop);
    return line;
}

} // namespace vellicor
