/*
 * Checks the main window's frame and the menus installed on it. The frame tests pass one settings
 * file from window to window: a size is stored, or planted under the geometry key, and the next
 * window is measured right after construction. The menu tests need a window, a shell controller
 * and installWindowMenus, in that order, and then trigger the actions by object name instead of
 * opening menus.
 */
#include "Shell/MainWindow.h"

#include "Shell/AppShellController.h"
#include "Shell/WindowMenus.h"

#include "Support/TemporaryDirectory.h"

#include <array>
#include <memory>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

class MainWindowTest : public test::SandboxTest {
protected:
    // The file lies in the test's own sandbox, so no frame leaks between tests or into the user's
    // settings. Calling this again within a test gives the same path, which is what lets a second
    // window find the first one's frame.
    QString settingsFile() const { return QString::fromStdString((sandbox() / "window.conf").string()); }
};

TEST_F(MainWindowTest, AFreshWindowOpensAtItsDefaultSizeAndNeverGoesBelowItsMinimum) {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    MainWindow window(new QLabel(QStringLiteral("内容")), settings);
    window.show();

    EXPECT_EQ(window.size(), QSize(1320, 860));
    EXPECT_EQ(window.minimumSize(), QSize(1120, 760));
    EXPECT_EQ(window.objectName(), QStringLiteral("VellicorMainWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Mosswick"));
    // 800 by 500 is under the minimum in both directions, so both are raised, to 1120 by 760. The
    // next resize asks for one more than the minimum each way and must be taken exactly.
    window.resize(800, 500);
    EXPECT_EQ(window.size(), QSize(1120, 760));
    window.resize(1121, 761);
    EXPECT_EQ(window.size(), QSize(1121, 761)) << "any larger size, one point at a time";
}

TEST_F(MainWindowTest, TheFrameIsKeptUnderItsNameAndRestoredNextTime) {
    {
        // The inner scope destroys the window and its settings before the second pair is made, so
        // the size has to come back through the file.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        MainWindow window(new QLabel, settings);
        window.show();
        window.resize(1500, 900);
        window.hide();
    }
    QSettings settings(settingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains(QStringLiteral("VellicorMainWindow/geometry")));
    MainWindow reopened(new QLabel, settings);
    EXPECT_EQ(reopened.size(), QSize(1500, 900));
}

TEST_F(MainWindowTest, AKeptFrameThatIsDamagedOrTooSmallIsNotUsedAsItIs) {
    struct Row {
        const char* name;
        QByteArray stored;
        // The exact size, where one is certain; at least the minimum always.
        std::optional<QSize> expected;
    };
    QByteArray small;
    {
        // A plain QMainWindow has no such minimum, so it can save a well-formed frame of 300 by
        // 200 that MainWindow must then correct.
        QMainWindow tiny;
        tiny.resize(300, 200);
        small = tiny.saveGeometry();
    }
    // Unreadable bytes fall back to the default size, while a readable but small frame is raised
    // to the minimum. For the first ten bytes of a real frame only the minimum is checked.
    const std::array rows{
        Row{"garbage", QByteArray("not a frame"), QSize(1320, 860)},
        Row{"truncated", small.left(10), std::nullopt},
        Row{"below the minimum", small, QSize(1120, 760)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QSettings settings(settingsFile(), QSettings::IniFormat);
        // The value must be in place before the window is built, and it replaces whatever the row
        // before left under this key.
        settings.setValue(QStringLiteral("VellicorMainWindow/geometry"), row.stored);
        MainWindow window(new QLabel, settings);
        EXPECT_GE(window.width(), 1120);
        EXPECT_GE(window.height(), 760);
        if (row.expected) {
            EXPECT_EQ(window.size(), *row.expected);
        }
    }
}

TEST_F(MainWindowTest, TheEditMenuSendsItsCommandsToTheFocusedWidget) {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    auto* field = new QLineEdit(QStringLiteral("期刊名称"));
    MainWindow window(field, settings);
    AppShellController::Options options;
    options.trayAvailable = [] { return false; };
    AppShellController shell(options);
    installWindowMenus(window, shell);
    window.show();
    // Edit commands go to the widget with focus, and focus needs an active window, so the test
    // waits for it before triggering anything.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));

    struct Row {
        const char* action;
        const char* title;
        QKeySequence key;
    };
    const std::array rows{
        Row{"editUndo", "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        Row{"editRedo", "重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        Row{"editCut", "剪切", QKeySequence(Qt::CTRL | Qt::Key_X)},
        Row{"editCopy", "复制", QKeySequence(Qt::CTRL | Qt::Key_C)},
        Row{"editPaste", "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V)},
        Row{"editSelectAll", "全选", QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    auto* edit = window.menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title(), QStringLiteral("编辑"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        auto* action = edit->findChild<QAction*>(QString::fromLatin1(row.action));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.title));
        EXPECT_TRUE(action->shortcuts().contains(row.key));
    }

    // These three steps build on each other: the cut needs the selection, and the undo needs the
    // cut to take back.
    edit->findChild<QAction*>(QStringLiteral("editSelectAll"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("期刊名称"));
    edit->findChild<QAction*>(QStringLiteral("editCut"))->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    edit->findChild<QAction*>(QStringLiteral("editUndo"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("期刊名称"));

    // Selecting still works on a read-only field, so the cut has text to act on and must be
    // refused by the field itself.
    field->setReadOnly(true);
    edit->findChild<QAction*>(QStringLiteral("editSelectAll"))->trigger();
    edit->findChild<QAction*>(QStringLiteral("editCut"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("期刊名称")) << "a read-only field is not cut";

    field->clearFocus();
    EXPECT_FALSE(sendEditCommand("paste")) << "with nothing focused nothing happens";
}

TEST_F(MainWindowTest, TheProgramMenuOffersAboutHideAndQuit) {
    QSettings settings(settingsFile(), QSettings::IniFormat);
    MainWindow window(new QLabel, settings);
    AppShellController::Options options;
    int quits = 0;
    options.trayAvailable = [] { return true; };
    // Quitting is replaced by a counter, so the test process survives the quit action and can
    // check that it was asked for once.
    options.quit = [&quits] { ++quits; };
    AppShellController shell(options);
    installWindowMenus(window, shell);
    window.show();

    auto* program = window.menuBar()->findChild<QMenu*>(QStringLiteral("programMenu"));
    ASSERT_NE(program, nullptr);
    QStringList titles;
    // Separators are skipped, so the comparison covers the commands and their order but not how
    // they are grouped.
    for (const QAction* action : program->actions()) {
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    EXPECT_EQ(titles, (QStringList{"关于 Mosswick", "隐藏 Mosswick", "退出 Mosswick"}));

    program->findChild<QAction*>(QStringLiteral("hideApplication"))->trigger();
    EXPECT_FALSE(window.isVisible());
    program->findChild<QAction*>(QStringLiteral("quitApplication"))->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(shell.isTerminating());
}

} // namespace
} // namespace vellicor
