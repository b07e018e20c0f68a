#include "SceneModel.h"

#include "Shell/RootFrame.h"
#include "Shell/ShellDesktopServices.h"
#include "ShellSupport/RecordingShellOperations.h"
#include "ShellSupport/StandInPageFactory.h"
#include "State/AppModel.h"
#include "Storage/AppPaths.h"

#include <memory>

#include <QTemporaryDir>
#include <QUrl>

namespace vellicor::screenshots {

namespace {

std::shared_ptr<ShellDesktopServices> idleDesktop() {
    static const auto desktop = std::make_shared<ShellDesktopServices>([](const QUrl&) {});
    return desktop;
}

} // namespace

AppModel& sceneModel() {
    // The state is never freed: the pictures' pages hold it until the
    // program ends. Its scratch home goes when the program ends.
    static QTemporaryDir home;
    static auto* const model = [] {
        AppPathsEnvironment folders;
        folders.home = home.path().toStdString();
        return AppModel::live(idleDesktop(), folders).release();
    }();
    return *model;
}

DesktopServices& sceneDesktop() {
    return *idleDesktop();
}

ShellOperations& sceneShell() {
    static test::RecordingShellOperations shell;
    return shell;
}

RootFrame& sceneFrame() {
    static test::StandInPageFactory pages;
    static auto* const frame = new RootFrame(pages);
    return *frame;
}

} // namespace vellicor::screenshots
