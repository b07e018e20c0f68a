#pragma once

#include "Shell/WorkspaceButtonKind.h"

#include <QString>
#include <QStringList>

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

// The width of the label column of rows that put a label before their
// control: the widest of `labels` in the body font. Every label of the
// column given this width, the controls after them start at one edge.
int labelColumnWidth(const QStringList& labels);

} // namespace vellicor
