#include "ScreenshotScene.h"

#include "Shell/AppShellController.h"
#include "Shell/MainWindow.h"
#include "Shell/MenuBarCard.h"
#include "Shell/NoTrayNotice.h"
#include "Shell/RootScreen.h"
#include "Shell/ShellDesktopServices.h"
#include "Shell/WindowMenus.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"
#include "Views/ViewsPageFactory.h"

#include "ShellSupport/RecordingShellOperations.h"

#include <memory>

#include <QObject>
#include <QSettings>
#include <QTemporaryDir>

namespace vellicor::screenshots {
namespace {

// The first launch's folders, settings and state live in a scratch home
// that goes with the window: nothing of the user's is read or written.
class ScratchHome final : public QObject {
public:
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("window.conf")), QSettings::IniFormat};
};

AppShellController& screenshotShell() {
    static AppShellController shell;
    return shell;
}

QWidget* firstLaunchWindow(bool launched) {
    auto home = std::make_unique<ScratchHome>();
    AppPathsEnvironment folders;
    folders.home = home->folder.path().toStdString();
    auto desktop = std::make_shared<ShellDesktopServices>([](const QUrl&) {});
    auto model = AppModel::live(desktop, folders);
    if (launched) {
        // As the window looks once the launch is over (no workflow read yet).
        model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
    }
    auto* window =
        new MainWindow(new RootScreen(*model, ViewsPageFactory::liveSeams(*model, desktop)), home->settings);
    installWindowMenus(*window, screenshotShell());
    // Children go in the order they came: the root screen first, then the
    // state it shows, then the scratch home under both.
    model.release()->setParent(window);
    home.release()->setParent(window);
    return window;
}

QWidget* menuBarPanel() {
    // The tray panel starts nothing in a picture.
    static test::RecordingShellOperations operations;
    auto home = std::make_unique<ScratchHome>();
    AppPathsEnvironment folders;
    folders.home = home->folder.path().toStdString();
    auto model = AppModel::live(std::make_shared<ShellDesktopServices>([](const QUrl&) {}), folders);
    model->startup().update([](StartupState& state) { state.isBootstrappingApp = false; });
    model->pipelineStore().update([](PipelineStoreState& state) {
        state.queuedCount = 42;
        state.nextFetchDescription = "2026-12-17 06:00";
        state.nextDigestDescription = "等待执行";
    });
    auto* panel = new MenuBarCard(*model, operations);
    model.release()->setParent(panel);
    home.release()->setParent(panel);
    return panel;
}

} // namespace

std::vector<ScreenshotScene> mainWindowScenes() {
    return {
        {QStringLiteral("main-window-launching"), QSize(1320, 860), [] { return firstLaunchWindow(false); }},
        {QStringLiteral("main-window-launched"), QSize(1320, 860), [] { return firstLaunchWindow(true); }},
        {QStringLiteral("menu-bar-panel"), QSize(260, 330), menuBarPanel},
        // What closing the window says on a desktop without a tray.
        {QStringLiteral("no-tray-notice"), QSize(),
         [] { return new NoTrayNotice(QString::fromLatin1(AppShellController::productName)); }},
    };
}

} // namespace vellicor::screenshots
