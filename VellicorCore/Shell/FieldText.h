#pragma once

#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>

namespace vellicor {

// Shows `text` in `field` when it differs from what the field holds,
// without the field's signals: a page showing the state again leaves the
// cursor where the user is typing and sends nothing back as an edit.
inline void showFieldText(QLineEdit* field, const QString& text) {
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

} // namespace vellicor
