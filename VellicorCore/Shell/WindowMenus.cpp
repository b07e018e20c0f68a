#include "Shell/WindowMenus.h"

#include "Shell/AppShellController.h"

#include <cstddef>
#include <iterator>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

namespace vellicor {
namespace {

struct EditCommand {
    const char* objectName;
    const char* title;
    QKeySequence::StandardKey key;
    QKeyCombination primaryKey;
    const char* slot;
};

} // namespace

bool sendEditCommand(const char* slot) {
    // Every text field, text view and item view names its edit commands
    // alike; walking up from the focus finds the one that takes it, as a
    // responder chain would.
    for (QObject* target = QApplication::focusWidget(); target; target = target->parent()) {
        const QMetaObject* meta = target->metaObject();
        if (meta->indexOfMethod(QMetaObject::normalizedSignature((QByteArray(slot) + "()").constData())) >=
            0) {
            // A read-only field still runs cut or paste when asked by name;
            // only copying and selecting leave its text as it is.
            const bool changesText = qstrcmp(slot, "copy") != 0 && qstrcmp(slot, "selectAll") != 0;
            if (changesText && target->property("readOnly").toBool()) {
                return false;
            }
            return QMetaObject::invokeMethod(target, slot);
        }
        if (auto* widget = qobject_cast<QWidget*>(target); widget && widget->isWindow()) {
            break;
        }
    }
    return false;
}

void installWindowMenus(QMainWindow& window, AppShellController& shell) {
    QMenuBar* bar = window.menuBar();
    const QString name = QString::fromLatin1(AppShellController::productName);

    QMenu* program = bar->addMenu(name);
    program->setObjectName(QStringLiteral("programMenu"));
    QAction* about = program->addAction(QStringLiteral("关于 ") + name);
    about->setObjectName(QStringLiteral("showAboutPanel"));
    QObject::connect(about, &QAction::triggered, &shell, &AppShellController::showAboutPanel);
    program->addSeparator();
    QAction* hide = program->addAction(QStringLiteral("隐藏 ") + name);
    hide->setObjectName(QStringLiteral("hideApplication"));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    QObject::connect(hide, &QAction::triggered, &shell, &AppShellController::hideApplication);
    QAction* quit = program->addAction(QStringLiteral("退出 ") + name);
    quit->setObjectName(QStringLiteral("quitApplication"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &shell, &AppShellController::quitApplication);

    QMenu* edit = bar->addMenu(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("editMenu"));
    static constexpr EditCommand commands[] = {
        {"editUndo", "撤销", QKeySequence::Undo, Qt::CTRL | Qt::Key_Z, "undo"},
        {"editRedo", "重做", QKeySequence::Redo, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "redo"},
        {"editCut", "剪切", QKeySequence::Cut, Qt::CTRL | Qt::Key_X, "cut"},
        {"editCopy", "复制", QKeySequence::Copy, Qt::CTRL | Qt::Key_C, "copy"},
        {"editPaste", "粘贴", QKeySequence::Paste, Qt::CTRL | Qt::Key_V, "paste"},
        {"editSelectAll", "全选", QKeySequence::SelectAll, Qt::CTRL | Qt::Key_A, "selectAll"},
    };
    for (std::size_t index = 0; index < std::size(commands); ++index) {
        const EditCommand& command = commands[index];
        // Undo and redo, then the pasteboard group.
        if (index == 2) {
            edit->addSeparator();
        }
        QAction* action = edit->addAction(QString::fromUtf8(command.title));
        action->setObjectName(QString::fromLatin1(command.objectName));
        // The listed key first (Shift+Ctrl+Z redoes everywhere), then the
        // desktop's own bindings for the same command.
        QList<QKeySequence> keys{command.primaryKey};
        for (const QKeySequence& key : QKeySequence::keyBindings(command.key)) {
            if (!keys.contains(key)) {
                keys << key;
            }
        }
        action->setShortcuts(keys);
        const char* slot = command.slot;
        QObject::connect(action, &QAction::triggered, &window, [slot] { sendEditCommand(slot); });
    }
}

} // namespace vellicor
