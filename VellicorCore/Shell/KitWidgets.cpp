/*
 * Creates captions and buttons with a shared look, some with an object name to find them by, and
 * measures how wide a column of labels must be.
 */
#include "Shell/KitWidgets.h"

#include "Shell/WorkspaceButton.h"
#include "Shell/WorkspaceLabel.h"
#include "Shell/WorkspaceTheme.h"

#include <algorithm>

#include <QFontMetrics>

namespace vellicor {

WorkspaceLabel* makeCaption(const QString& text, QWidget* parent) {
    auto* label = new WorkspaceLabel(text, WorkspaceTextStyle::caption, parent);
    label->setInk(WorkspaceTheme::secondary());
    label->setWordWrap(true);
    return label;
}

WorkspaceLabel* makeNamedCaption(const QString& text, const char* name, QWidget* parent) {
    auto* label = makeCaption(text, parent);
    // The name is read as Latin-1, so it should hold no other characters.
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

WorkspaceButton* makeNamedButton(const QString& text, WorkspaceButtonKind kind, const char* name,
                                 QWidget* parent) {
    auto* button = new WorkspaceButton(text, kind, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

int labelColumnWidth(const QStringList& labels) {
    // Measures in the body font, so the result suits only labels drawn in it.
    const QFontMetrics metrics(WorkspaceTheme::font(WorkspaceTextStyle::body));
    // An empty list leaves 0, and the result is then just the 2 px of room; widths of 40, 63 and
    // 51 give 65.
    int widest = 0;
    for (const auto& label : labels) {
        widest = std::max(widest, metrics.horizontalAdvance(label));
    }
    // A little room, so the widest label is never elided by rounding.
    return widest + 2;
}

} // namespace vellicor
