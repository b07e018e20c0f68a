#include "Shell/KitWidgets.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

namespace vellicor {

WorkspaceLabel* makeCaption(const QString& text, QWidget* parent) {
    auto* label = new WorkspaceLabel(text, WorkspaceTextStyle::caption, parent);
    label->setInk(WorkspaceTheme::secondary());
    label->setWordWrap(true);
    return label;
}

WorkspaceLabel* makeNamedCaption(const QString& text, const char* name, QWidget* parent) {
    auto* label = makeCaption(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

WorkspaceButton* makeNamedButton(const QString& text, WorkspaceButtonKind kind, const char* name,
                                 QWidget* parent) {
    auto* button = new WorkspaceButton(text, kind, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace vellicor
