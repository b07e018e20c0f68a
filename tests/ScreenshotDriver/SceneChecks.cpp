/*
 * Searches a widget tree for layout and title faults and returns one text line for each. Both
 * checks gather their widgets through one helper that includes the scene itself, and both judge
 * only visible widgets, so the scene must be shown and laid out first. An empty list means no
 * fault was found.
 */
#include "SceneChecks.h"

#include "Shell/WorkspaceSheet.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace vellicor::screenshots {

namespace {

QString describe(const QWidget& widget) {
    const QString name = widget.objectName().isEmpty() ? QStringLiteral("(unnamed)") : widget.objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(widget.metaObject()->className()), name);
}

template <typename T>
QList<T*> selfAndDescendants(const QWidget& scene) {
    QList<T*> found = scene.findChildren<T*>();
    // findChildren leaves out the widget it is called on, so a scene that is itself a label or
    // dialog is added here.
    if (auto* self = qobject_cast<T*>(const_cast<QWidget*>(&scene))) {
        found.prepend(self);
    }
    return found;
}

} // namespace

QStringList cutWrappedLabels(const QWidget& scene) {
    QStringList faults;
    for (const QLabel* label : selfAndDescendants<QLabel>(scene)) {
        if (!label->wordWrap() || !label->isVisible() || label->width() <= 0) {
            continue;
        }
        // Equal height passes: a label 30 px high that needs 45 is reported, one of 45 is not.
        const int needed = label->heightForWidth(label->width());
        if (label->height() < needed) {
            faults << QStringLiteral("label %1 \u00AB%2\u00BB is %3 px high but needs %4 at its width of %5")
                          .arg(describe(*label), label->text())
                          .arg(label->height())
                          .arg(needed)
                          .arg(label->width());
        }
    }
    return faults;
}

QStringList untitledSheets(const QWidget& scene) {
    QStringList faults;
    for (const QDialog* dialog : selfAndDescendants<QDialog>(scene)) {
        if (!dialog->isWindow() || !dialog->isVisible()) {
            continue;
        }
        // An alert is the desktop's own dialog; it needs only its title.
        if (!qobject_cast<const WorkspaceSheet*>(dialog) && !qobject_cast<const QMessageBox*>(dialog)) {
            // This test comes first, so a dialog of the wrong kind gets one line even if its title
            // is blank too.
            faults << QStringLiteral("sheet %1 is not a WorkspaceSheet").arg(describe(*dialog));
        } else if (dialog->windowTitle().trimmed().isEmpty()) {
            // Trimming makes a title of spaces count as missing.
            faults << QStringLiteral(
                          "sheet %1 has no title: its title bar would read only the program's name")
                          .arg(describe(*dialog));
        }
    }
    return faults;
}

} // namespace vellicor::screenshots
