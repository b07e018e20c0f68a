#pragma once

#include <QString>

class QWidget;

namespace vellicor {

// One result of a catalogue search in a row list: its title in the headline
// font over its caption, `extra` (when not null) under them, and `action`,
// the button that takes the result, at the row's top right. The row is
// named `name`; the caller connects the button.
QWidget* makeCatalogRow(const QString& name, const QString& title, const QString& subtitle, QWidget* extra,
                        QWidget* action);

} // namespace vellicor
