/*
 * Tests the shell controller: its tray menu, what closing the main window does, the about panel,
 * and the request of a second launch. The fixture joins a real controller and real windows to a
 * model in a sandbox and to operations that only record their calls. A test usually launches the
 * controller, shows and registers a window, acts through menu actions or window events, and then
 * reads the window, the model or the recorded calls. Tray host and quitting are replaced through
 * the controller's options, so the outcome does not depend on the desktop and the test process
 * keeps running.
 */
#include "Shell/AppShellController.h"

#include "Shell/MainWindow.h"
#include "Shell/SingleInstanceGuard.h"
#include "Shell/WorkspaceSheet.h"

#include "ShellSupport/RecordingShellOperations.h"
#include "SingleInstanceProbe.h"
#include "StateSupport/AppModelTestSupport.h"
#include "StateSupport/AwaitTask.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Holds the parts a controller needs. The controller gets the model and the operations as raw
// pointers, so both must outlive it; they are declared before it for that reason among the
// members, and the destructor ends it first.
class AppShellControllerTest : public test::AppModelTest {
protected:
    // The window's settings go to an ini file in the sandbox, so a test neither reads nor changes
    // the user's own window state.
    AppShellControllerTest()
        : m_settings(QString::fromStdString((sandbox() / "window.conf").string()), QSettings::IniFormat) {
        m_model = makeModel();
        // Reading the updater publishes the ability the test chose.
        m_operations->onCall = [this](std::string_view call) {
            // The update happens inside the recorded call itself. A test can therefore emit
            // aboutToShow and check the menu on the next line.
            if (call == "sync") {
                m_model->applicationSettings().update(
                    [this](auto& state) { state.canCheckForUpdates = m_updaterCanCheck; });
            }
        };
    }

    // The window goes first, then the controller, and events still queued by either are handled
    // while the model and the operations exist.
    ~AppShellControllerTest() override {
        m_window.reset();
        m_shell.reset();
        test::drainEvents();
    }

    // A controller after the launch work, with or without a tray host.
    AppShellController& launchShell(bool trayAvailable) {
        // May be called again within a test: the new controller is constructed first, and the
        // assignment then destroys the earlier one.
        AppShellController::Options options;
        options.trayAvailable = [trayAvailable] { return trayAvailable; };
        // Counts the request and does not end the process, which lets a test go on and inspect the
        // window after quitting.
        options.quit = [this] { ++m_quitRequests; };
        m_shell = std::make_unique<AppShellController>(options);
        // The last argument is false here, which makes the controller do its launch work; the test
        // that passes true sees no status item and no adopted window.
        m_shell->install(m_model.get(), m_operations.get(), false);
        m_shell->applicationDidFinishLaunching();
        return *m_shell;
    }

    // Replaces the window of an earlier call. It does not register the new one, since some tests
    // check what happens before that or leave it to the launch search.
    MainWindow& showWindow() {
        m_window = std::make_unique<MainWindow>(new QLabel(QStringLiteral("内容")), m_settings);
        m_window->show();
        return *m_window;
    }

    // Clicks a button of the notice shown when the window closes without a tray.
    void clickNotice(const char* button) const {
        // A failed ASSERT returns from this helper alone, and such macros need a function
        // returning void. The calling test carries on after it.
        QWidget* notice = m_shell->noTrayNotice();
        ASSERT_NE(notice, nullptr);
        auto* target = notice->findChild<QAbstractButton*>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        target->click();
    }

    // Gives null for an unknown name, and the tests use the result at once, so the object names
    // here must match those in the menu.
    QAction* menuAction(const char* name) const {
        return m_shell->statusMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }

    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<test::RecordingShellOperations> m_operations =
        std::make_unique<test::RecordingShellOperations>();
    // Reaches the model only when the controller asks for a sync, not when a test sets it.
    bool m_updaterCanCheck = false;
    QSettings m_settings;
    std::unique_ptr<AppShellController> m_shell;
    std::unique_ptr<MainWindow> m_window;
    // Raised by the quit option, so 1 means that quitting was asked for exactly once.
    int m_quitRequests = 0;
};

TEST_F(AppShellControllerTest, TheTrayMenuListsItsItemsInOrderAndNamesTheProduct) {
    launchShell(true);

    QStringList titles;
    // Separators have no text of their own, so they are written as a dash; one comparison then
    // covers the items, their order and their grouping.
    for (const QAction* action : m_shell->statusMenu()->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    EXPECT_EQ(titles, (QStringList{"打开主窗口", "—", "立即抓取", "立即生成日报", "—", "检查更新…",
                                   "发送反馈", "—", "退出 Mosswick"}));
    ASSERT_NE(m_shell->statusItem(), nullptr);
    EXPECT_EQ(m_shell->statusItem()->toolTip(), QStringLiteral("Mosswick"));
    EXPECT_FALSE(m_shell->statusItem()->icon().isNull()) << "the brand image, or the newspaper symbol";
    EXPECT_EQ(AppShellController::current(), m_shell.get());
}

TEST_F(AppShellControllerTest, TheMenusEnabledItemsFollowTheState) {
    // One row per situation, with the expected result last. The launch, a fetch, a report and both
    // kinds of retry each disable the two run items on their own; a Zotero sync does not.
    struct Row {
        const char* name;
        bool bootstrapping;
        bool fetching;
        bool digesting;
        bool retryingAnalysis;
        bool retryingDeliveries;
        bool syncingZotero;
        bool updaterCanCheck;
        bool runsEnabled;
    };
    const std::array rows{
        Row{"during the launch", true, false, false, false, false, false, false, false},
        Row{"idle after the launch", false, false, false, false, false, false, true, true},
        Row{"a fetch runs", false, true, false, false, false, false, false, false},
        Row{"a report run", false, false, true, false, false, false, false, false},
        Row{"analysis failures retried", false, false, false, true, false, false, false, false},
        Row{"deliveries retried", false, false, false, false, true, false, false, false},
        Row{"a Zotero sync holds no run back", false, false, false, false, false, true, false, true},
    };
    launchShell(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_updaterCanCheck = row.updaterCanCheck;
        // Each row writes all the flags, the false ones too, so nothing is left over from the row
        // before.
        m_model->startup().update([&](auto& state) { state.isBootstrappingApp = row.bootstrapping; });
        m_model->pipelineStore().update([&](auto& state) {
            state.isFetching = row.fetching;
            state.isDigesting = row.digesting;
            state.isRetryingAnalysisFailures = row.retryingAnalysis;
            state.isRetryingDeliveries = row.retryingDeliveries;
            state.isSyncingZoteroLibrary = row.syncingZotero;
        });
        // Gives a menu update waiting in the event queue its turn before the items are read.
        test::drainEvents();
        EXPECT_EQ(menuAction("runFetchNow")->isEnabled(), row.runsEnabled) << "follows the state's change";
        EXPECT_EQ(menuAction("runDigestNow")->isEnabled(), row.runsEnabled);

        // Opening the menu reads the updater again before it is shown.
        emit m_shell->statusMenu()->aboutToShow();
        EXPECT_EQ(menuAction("checkForUpdates")->isEnabled(), row.updaterCanCheck);
        EXPECT_EQ(m_operations->calls.back(), "sync");
        EXPECT_TRUE(menuAction("sendFeedback")->isEnabled());
        EXPECT_TRUE(menuAction("quitApplication")->isEnabled());
    }
}

TEST_F(AppShellControllerTest, TheMenusActionsReachTheStateAndTheWindow) {
    launchShell(true);
    EXPECT_FALSE(menuAction("openMainWindow")->isEnabled()) << "no window to open yet";
    auto& window = showWindow();
    m_shell->registerMainWindow(&window);
    EXPECT_TRUE(menuAction("openMainWindow")->isEnabled());
    // Hidden on purpose, so that the feedback action below has to bring it back.
    window.hide();

    m_model->startup().update([](auto& state) { state.isBootstrappingApp = false; });
    m_updaterCanCheck = true;
    // Enables the update item first, because trigger() has no effect on a disabled action.
    emit m_shell->statusMenu()->aboutToShow();
    // Opening the menu has just recorded a sync. Cleared here, the list holds nothing but the
    // three actions, in the order they were triggered.
    m_operations->calls.clear();
    menuAction("runFetchNow")->trigger();
    menuAction("runDigestNow")->trigger();
    menuAction("checkForUpdates")->trigger();
    EXPECT_EQ(m_operations->calls, (std::vector<std::string>{"fetch", "digest", "check"}));

    // An old message is planted so the test can see that opening the sheet removes it.
    m_model->feedback().update([](auto& state) { state.feedbackValidationMessage = "请填写内容。"; });
    menuAction("sendFeedback")->trigger();
    EXPECT_TRUE(window.isVisible()) << "the sheet opens in the window, which is shown first";
    EXPECT_TRUE(m_model->feedback().state().feedbackSheetPresented);
    EXPECT_EQ(m_model->feedback().state().feedbackValidationMessage, std::nullopt);

    EXPECT_FALSE(m_shell->isTerminating());
    menuAction("quitApplication")->trigger();
    EXPECT_TRUE(m_shell->isTerminating());
    EXPECT_EQ(m_quitRequests, 1);
}

TEST_F(AppShellControllerTest, WithoutAStateTheActionsDoNothing) {
    launchShell(true);
    // Installed a second time over a launched controller, now without a model. The calls are
    // cleared afterwards, so whatever the launch recorded does not count.
    m_shell->install(nullptr, m_operations.get(), false);
    m_operations->calls.clear();

    for (const char* name : {"runFetchNow", "runDigestNow", "checkForUpdates"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(menuAction(name)->isEnabled());
        // Called directly as well, since a disabled menu item would not show whether the methods
        // themselves cope without a model.
        m_shell->runFetchNow();
        m_shell->runDigestNow();
        m_shell->checkForUpdates();
    }
    EXPECT_TRUE(m_operations->calls.empty());
}

TEST_F(AppShellControllerTest, ClosingTheMainWindowHidesItWithATrayAndMinimisesItWithout) {
    struct Row {
        const char* name;
        bool trayAvailable;
    };
    // Both rows run in one fixture, so each launches a new controller and shows a new window,
    // which replace those of the row before.
    for (const auto& row : {Row{"with a tray host", true}, Row{"without a tray host", false}}) {
        SCOPED_TRACE(row.name);
        launchShell(row.trayAvailable);
        auto& window = showWindow();
        m_shell->registerMainWindow(&window);

        // close() returns false when the close event is refused. That is the same in both rows;
        // what differs is whether the window hides or a notice appears.
        EXPECT_FALSE(window.close()) << "the window stays alive";
        if (row.trayAvailable) {
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(m_shell->noTrayNotice(), nullptr);
        } else {
            ASSERT_NE(m_shell->noTrayNotice(), nullptr);
            clickNotice("noTrayMinimise");
            EXPECT_TRUE(window.isVisible()) << "no invisible process is left";
            EXPECT_TRUE(window.isMinimized());
        }

        // One call undoes both outcomes: it shows the hidden window and restores the minimised
        // one.
        m_shell->openMainWindow();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(m_shell->mainWindow(), &window) << "the same window comes back";
    }
}

TEST_F(AppShellControllerTest,
       ClosingWithoutATrayNoLongerSeemsToDoNothingItSaysTheProgramRunsOnAndHowToQuit) {
    // Four ways to answer the notice, with two outcomes: the quit button asks to quit once and
    // leaves the window unminimised, while Esc and the title bar's close act like the minimise
    // button.
    enum class Answer { minimise, quit, escape, titleBar };
    struct Row {
        const char* name;
        Answer answer;
        bool minimised;
        int quitRequests;
    };
    const std::array rows{Row{"minimise", Answer::minimise, true, 0}, Row{"quit", Answer::quit, false, 1},
                          Row{"Esc", Answer::escape, true, 0},
                          Row{"the title bar's close", Answer::titleBar, true, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture lives through all rows, so the request of the quit row would otherwise be
        // counted in the two rows after it.
        m_quitRequests = 0;
        launchShell(false);
        auto& window = showWindow();
        m_shell->registerMainWindow(&window);

        EXPECT_FALSE(window.close());
        auto* notice = qobject_cast<WorkspaceSheet*>(m_shell->noTrayNotice());
        ASSERT_NE(notice, nullptr) << "closing says what happens, in one of the kit's sheets";
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->windowModality(), Qt::WindowModal);
        EXPECT_EQ(notice->windowTitle(), QStringLiteral("Mosswick 会继续运行"));
        EXPECT_FALSE(window.isMinimized()) << "nothing happens before the user has read it";
        // A missing label gives an empty string, so the comparison fails with a readable message
        // and the other texts are still checked.
        auto text = [notice](const char* name) {
            auto* label = notice->findChild<QLabel*>(QString::fromLatin1(name));
            return label ? label->text() : QString();
        };
        EXPECT_EQ(text("noTrayTitle"), QStringLiteral("Mosswick 会继续运行"));
        EXPECT_EQ(text("noTrayText"),
                  QStringLiteral("关闭窗口后，Mosswick 仍在运行，按计划抓取文献、生成日报。"));
        EXPECT_EQ(
            text("noTrayDetail"),
            QStringLiteral("这个桌面没有系统托盘，所以窗口只会最小化。要结束程序，请点“退出 Mosswick”。"));
        auto* quit = notice->findChild<QAbstractButton*>(QStringLiteral("noTrayQuit"));
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->text(), QStringLiteral("退出 Mosswick"));
        auto* minimise = notice->findChild<QPushButton*>(QStringLiteral("noTrayMinimise"));
        ASSERT_NE(minimise, nullptr);
        EXPECT_EQ(minimise->text(), QStringLiteral("最小化"));
        EXPECT_TRUE(minimise->isDefault()) << "Return minimises";
        // Tried while the notice is open. The pointer compared on the next line shows that no
        // second notice was made.
        EXPECT_FALSE(window.close()) << "a second close brings the same notice back";
        EXPECT_EQ(m_shell->noTrayNotice(), notice);

        switch (row.answer) {
        case Answer::minimise:
            clickNotice("noTrayMinimise");
            break;
        case Answer::quit:
            clickNotice("noTrayQuit");
            break;
        case Answer::escape:
            QTest::keyClick(notice, Qt::Key_Escape);
            break;
        case Answer::titleBar:
            notice->close();
            break;
        }
        // The notice need not be gone when the answer returns, so the events run until the
        // controller reports none. Only then are the window and the quit count read.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_shell->noTrayNotice() == nullptr; }));
        EXPECT_EQ(window.isMinimized(), row.minimised);
        EXPECT_EQ(m_quitRequests, row.quitRequests);
    }
}

TEST_F(AppShellControllerTest, OtherWindowsAndAQuittingProgramCloseNormally) {
    launchShell(true);
    auto& window = showWindow();
    m_shell->registerMainWindow(&window);

    // Never registered with the controller, so its close goes through although a tray host is
    // present.
    QWidget other;
    other.show();
    EXPECT_TRUE(other.close());
    EXPECT_FALSE(other.isVisible());

    // With a tray the registered window would refuse to close, as the test above shows. Once
    // quitting has begun the same call returns true.
    m_shell->quitApplication();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AppShellControllerTest, UnderTestsNoLaunchWorkAndNoWindowIsAdopted) {
    AppShellController::Options options;
    options.trayAvailable = [] { return true; };
    m_shell = std::make_unique<AppShellController>(options);
    // Passes true, which launchShell does not, so the controller is set up by hand. A tray host is
    // offered all the same, so the missing status item comes from this argument.
    m_shell->install(m_model.get(), m_operations.get(), true);
    m_shell->applicationDidFinishLaunching();
    auto& window = showWindow();
    m_shell->registerMainWindow(&window);

    EXPECT_EQ(m_shell->statusItem(), nullptr);
    EXPECT_EQ(m_shell->mainWindow(), nullptr);
    EXPECT_TRUE(window.close()) << "windows close normally";
}

TEST_F(AppShellControllerTest, TheLaunchSearchPrefersTheWindowWithItsNameElseTakesTheFirst) {
    // Shown before the named window, so taking the first main window would give the wrong answer.
    // Both exist before the launch, and neither is registered: the controller finds them itself.
    QMainWindow unnamed;
    unnamed.show();
    auto& window = showWindow();
    launchShell(true);
    EXPECT_EQ(m_shell->mainWindow(), &window) << "the window named VellicorMainWindow, though not first";

    // With the named window gone, a new launch searches again and has only the unnamed one to
    // take.
    m_window.reset();
    launchShell(true);
    EXPECT_EQ(m_shell->mainWindow(), &unnamed) << "without the name, the first main window";
}

TEST_F(AppShellControllerTest, TheAboutPanelNamesTheVersionAndWaitsForNobody) {
    launchShell(true);
    m_shell->showAboutPanel();

    auto* panel = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    EXPECT_EQ(panel, nullptr) << "not modal";
    QMessageBox* about = nullptr;
    // The controller hands out no pointer to the panel, so it is looked up by object name among
    // the top-level windows; the visibility check passes over a closed one.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("aboutPanel") && widget->isVisible()) {
            about = qobject_cast<QMessageBox*>(widget);
        }
    }
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于 Mosswick"));
    EXPECT_EQ(about->informativeText(), QStringLiteral("版本 0.1.0 (7)"));
    // The fixture does not hold the panel, so the test closes it itself.
    about->close();
}

TEST_F(AppShellControllerTest, ASecondLaunchAsksThisCopyToShowItsWindow) {
    launchShell(true);
    auto& window = showWindow();
    m_shell->registerMainWindow(&window);
    // With a tray this only hides the window, which is the state the second launch has to change.
    window.close();
    ASSERT_FALSE(window.isVisible());
    // The guard and the second process must use the same path, or the second would not find this
    // copy. It is claimed before the process starts, so this copy is the primary one.
    SingleInstanceGuard guard(sandbox() / "instance");
    ASSERT_EQ(guard.claim(), SingleInstanceRole::primary);
    m_shell->followShowRequests(guard);

    QProcess second;
    // Starts this test program again; the probe argument makes that copy claim the instance.
    second.setProgram(QCoreApplication::applicationFilePath());
    second.setArguments({QString::fromUtf8(test::singleInstanceProbeArgument.data()),
                         QString::fromStdString((sandbox() / "instance").string()), QStringLiteral("claim")});
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start();

    // Waits with the event loop running, so that this copy can receive the request and show its
    // window meanwhile. QProcess::waitForFinished would block that loop. The limit is 45 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 45000));
    EXPECT_EQ(second.exitCode(), test::probeExitNotified) << "the second copy exits 0 after asking";
    EXPECT_TRUE(window.isVisible());
}

} // namespace
} // namespace vellicor
