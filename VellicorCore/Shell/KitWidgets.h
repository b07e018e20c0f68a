#pragma once

#include "Shell/WorkspaceButtonKind.h"

#include <QString>

class QWidget;

namespace vellicor {

class WorkspaceButton;
class WorkspaceLabel;

// The small widgets many pages make the same way, made in one place.

// A caption of a page: the caption font in the secondary ink, wrapping.
WorkspaceLabel* makeCaption(const QString& text, QWidget* parent = nullptr);

// A caption named `name`, so the widget tests can find it.
WorkspaceLabel* makeNamedCaption(const QString& text, const char* name, QWidget* parent);

// A button of `kind` named `name`, so the widget tests can find it.
WorkspaceButton* makeNamedButton(const QString& text, WorkspaceButtonKind kind, const char* name,
                                 QWidget* parent);

} // namespace vellicor
