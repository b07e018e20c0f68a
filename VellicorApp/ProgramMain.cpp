#include "ProgramMain.h"

#include "Platform/MemoryAllocator.h"
#include "Shell/AppShellController.h"
#include "Shell/LiveShellOperations.h"
#include "Shell/MainWindow.h"
#include "Shell/RootScreen.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/SingleInstanceGuard.h"
#include "Shell/WindowMenus.h"
#include "Shell/WorkspaceColor.h"
#include "Shell/WorkspaceIcons.h"
#include "Shell/WorkspaceTheme.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/History/ReportReaderCard.h"
#include "Views/ViewsPageFactory.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <malloc.h>

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <qcoro/qcorotask.h>

namespace vellicor {

namespace {

// Long enough for the pages and the reader let go to be deleted (they go on
// later turns of the event loop, a retired page after 300 ms).
constexpr std::chrono::milliseconds releasedMemoryTrimDelay{1000};

// The main window's content: the root screen over the state.
QWidget* makeMainWindowContent(AppModel& model, std::shared_ptr<ShellDesktopServices> desktop) {
    return new RootScreen(model, ViewsPageFactory::liveSeams(model, std::move(desktop)));
}

// The launch task, started once the window is up: the state's start-up
// work (printers, updater readings, recovery with its banner, the first
// reload, then the scheduler). It runs once per process and throws nothing.
QCoro::Task<> runLaunchTask(AppModel& model) {
    co_await model.contentBootstrap().bootstrap();
}

// Failures before the window exists are shown in a dialog of their own;
// the program then ends with a non-zero status.
int failedToStart(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Mosswick"), message, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("startFailure"));
    box.exec();
    return 1;
}

WorkspaceAppearance desktopAppearance() {
    // The desktop's own palette says whether it is dark (Qt's platform
    // themes set it); the workspace then draws its dark colours.
    return WorkspaceColor::isDarkPalette(QApplication::palette()) ? WorkspaceAppearance::dark
                                                                  : WorkspaceAppearance::light;
}

} // namespace

int runProgram(int argc, char** argv, const ProgramHooks& hooks) {
    tuneMemoryAllocator();
    // The report reader's web engine and scheme are set up before the
    // application; this also decides whether the engine can have Chromium's
    // sandbox (not as root), so that no user start ends in Chromium's refusal.
    ReportReaderCard::prepareApplication();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellicor"));
    QApplication::setOrganizationName(QStringLiteral("Vellicor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mosswick"));
    QApplication::setDesktopFileName(QStringLiteral("vellicor"));
    // Closing the window leaves the program in the tray; it ends by "退出".
    QApplication::setQuitOnLastWindowClosed(false);
    WorkspaceTheme::applyToApplication(desktopAppearance());

    const auto folders = AppPathsEnvironment::fromProcess();
    // Two copies never run schedules on one database: the lock is taken
    // before the state (and its database) is built.
    std::optional<SingleInstanceGuard> guard;
    try {
        guard.emplace(AppPaths::live(folders).appSupportDirectory);
        switch (guard->claim()) {
        case SingleInstanceRole::primary:
            break;
        case SingleInstanceRole::secondaryNotified:
            return 0;
        case SingleInstanceRole::secondaryUnanswered:
            return failedToStart(
                QStringLiteral("Mosswick 已在运行，但没有响应。请稍后再试，或先结束正在运行的 Mosswick。"));
        }
    } catch (const std::exception& failure) {
        // The lock's own message says which folder or file failed.
        return failedToStart(QString::fromUtf8(failure.what()));
    }

    // What every first paint would otherwise look up: the icon theme and
    // the text faces.
    WorkspaceIcons::lookUpThemeIcons();
    WorkspaceTheme::loadFaces();

    auto desktop = std::make_shared<ShellDesktopServices>();
    std::optional<QCoro::Task<>> launchTask;
    std::unique_ptr<AppModel> model;
    try {
        model = AppModel::live(desktop, folders, hooks.adjustEnvironment);
    } catch (const std::exception& failure) {
        return failedToStart(QString::fromStdString(AppModel::constructionFailureMessage(failure)));
    }

    LiveShellOperations operations(*model);
    AppShellController shell;
    shell.install(model.get(), &operations, false);
    QSettings settings;
    MainWindow window(makeMainWindowContent(*model, desktop), settings);
    installWindowMenus(window, shell);
    desktop->setDialogParent(&window);
    shell.followShowRequests(*guard);
    QObject::connect(&application, &QApplication::aboutToQuit, &window, [&shell, &window] {
        shell.markTerminating();
        window.saveFrame();
    });

    // Closed to the tray the program waits all day: what the window's
    // reader kept of the web engine goes (the history page lets its reader
    // go itself), and the heap hands its freed pages back to the system once
    // the pages let go are deleted.
    QObject::connect(&window, &MainWindow::hidden, &window, [&window] {
        ReportReaderCard::releaseEngine();
        QTimer::singleShot(releasedMemoryTrimDelay, &window, [] { malloc_trim(0); });
    });

    shell.registerMainWindow(&window);
    shell.applicationDidFinishLaunching();
    window.show();
    launchTask.emplace(runLaunchTask(*model));
    if (hooks.started) {
        hooks.started(window, *model);
    }
    return application.exec();
}

} // namespace vellicor
