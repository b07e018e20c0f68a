// Writes PNG pictures of the interface for a person to look at: every scene
// in the light and in the dark appearance, drawn on the offscreen platform
// with QWidget::grab. Not a test; scripts/screenshot-ui runs it.
//
//   vellicor-screenshots <output folder> [scene name...]
#include "ScreenshotScene.h"

#include "Shell/WorkspaceTheme.h"
#include "Views/History/ReportReaderCard.h"

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLayout>
#include <QStringList>
#include <QWidget>

using namespace vellicor;

namespace {

std::vector<screenshots::ScreenshotScene> allScenes() {
    std::vector<screenshots::ScreenshotScene> scenes;
    for (auto& scene : screenshots::kitGalleryScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::rootScreenScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::mainWindowScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::dashboardScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::historyScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::onboardingScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::papersScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::settingsScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::sourcesScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::modelScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::accountScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::outputsScenes()) {
        scenes.push_back(std::move(scene));
    }
    for (auto& scene : screenshots::trackingScenes()) {
        scenes.push_back(std::move(scene));
    }
    // Pages add their scenes here as they are built.
    return scenes;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own library frees some objects through a base of another
// size and keeps caches (its own and fontconfig's) until exit; neither is
// ours to find here.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ReportReaderCard::prepareApplication();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: vellicor-screenshots <output folder> [scene...]\n");
        return 2;
    }
    const QDir output(arguments.first());
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    const QStringList wanted = arguments.mid(1);

    const QString desktopTheme = QIcon::themeName();
    const QStringList desktopThemePaths = QIcon::themeSearchPaths();
    int written = 0;
    for (const auto& scene : allScenes()) {
        if (!wanted.isEmpty() && !wanted.contains(scene.name)) {
            continue;
        }
        for (const auto appearance : {WorkspaceAppearance::light, WorkspaceAppearance::dark}) {
            WorkspaceTheme::applyToApplication(appearance);
            QIcon::setThemeSearchPaths(desktopThemePaths);
            QIcon::setThemeName(desktopTheme);
            std::unique_ptr<QWidget> widget(scene.build());
            widget->resize(scene.size);
            widget->show();
            widget->ensurePolished();
            if (widget->layout()) {
                widget->layout()->activate();
            }
            QApplication::processEvents();
            // No control shows keyboard focus in the pictures.
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
                QApplication::processEvents();
            }
            const QString file = output.filePath(scene.name + (appearance == WorkspaceAppearance::light
                                                                   ? QStringLiteral("-light.png")
                                                                   : QStringLiteral("-dark.png")));
            if (!widget->grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            ++written;
        }
    }
    if (written == 0) {
        std::fprintf(stderr, "no scene matched\n");
        return 1;
    }
    return 0;
}
