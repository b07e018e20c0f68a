// Writes PNG pictures of the interface for a person to look at: every scene
// in the light and in the dark appearance, drawn on the offscreen platform
// with QWidget::grab, on a screen of 1600 by 1000. scripts/screenshot-ui
// runs it; the test build runs it too, and it fails (after writing every
// picture) when a scene cuts a wrapped text or shows an untitled sheet.
//
//   vellicor-screenshots <output folder> [--part=K/N] [scene name...]
#include "SceneChecks.h"
#include "ScreenshotScene.h"

#include "Shell/WorkspaceSheet.h"
#include "Shell/WorkspaceTheme.h"
#include "Views/History/ReportReaderCard.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLayout>
#include <QPalette>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>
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

QWidget* screenshots::sheetScene(QWidget* content) {
    return WorkspaceSheet::holding(content, nullptr);
}

QWidget* screenshots::detailColumnScene(QWidget* page) {
    auto* frame = new QWidget;
    frame->setAutoFillBackground(true);
    auto palette = frame->palette();
    palette.setColor(QPalette::Window, WorkspaceTheme::background().resolved(palette));
    frame->setPalette(palette);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(page);
    return frame;
}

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

// The screen the offscreen platform offers: a common laptop's, which the
// sheets fit themselves to as they open.
constexpr int screenWidth = 1600;
constexpr int screenHeight = 1000;

// Points the offscreen platform at a screen of that size, described in a
// file in `folder`; any other platform is left as it is.
void useSceneScreen(const QTemporaryDir& folder) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") {
        return;
    }
    const QString path = folder.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    const QByteArray screen =
        QStringLiteral(R"({"screens": [{"name": "scene", "x": 0, "y": 0, "width": %1, )"
                       R"("height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            .arg(screenWidth)
            .arg(screenHeight)
            .toUtf8();
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(screen) != screen.size()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return;
    }
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
}

// The share of the scenes one run draws: every `parts`-th scene from the
// `part`-th on (counted from 0).
struct SceneShare {
    int part = 0;
    int parts = 1;
};

// "--part=K/N" at the front of `arguments` (taken from them) draws the K-th
// of N shares, so the test build can draw the scenes in several processes
// side by side; without it, all of them. Nothing when it is malformed.
std::optional<SceneShare> takeSceneShare(QStringList& arguments) {
    if (arguments.isEmpty() || !arguments.first().startsWith(QStringLiteral("--part="))) {
        return SceneShare{};
    }
    const QStringList share = arguments.takeFirst().mid(7).split(QLatin1Char('/'));
    if (share.size() != 2) {
        return std::nullopt;
    }
    bool partRead = false;
    bool partsRead = false;
    const SceneShare read{share[0].toInt(&partRead) - 1, share[1].toInt(&partsRead)};
    if (!partRead || !partsRead || read.parts < 1 || read.part < 0 || read.part >= read.parts) {
        return std::nullopt;
    }
    return read;
}

// Draws `scene` in `appearance` into `output` and adds what the checks find
// to `faults`. False when the picture could not be written.
bool drawScene(const screenshots::ScreenshotScene& scene, WorkspaceAppearance appearance, const QDir& output,
               QStringList& faults) {
    static const QString desktopTheme = QIcon::themeName();
    static const QStringList desktopThemePaths = QIcon::themeSearchPaths();
    WorkspaceTheme::applyToApplication(appearance);
    QIcon::setThemeSearchPaths(desktopThemePaths);
    QIcon::setThemeName(desktopTheme);
    std::unique_ptr<QWidget> widget(scene.build());
    // A scene without a size is a sheet: it sizes itself as it opens.
    if (scene.size.isValid()) {
        widget->resize(scene.size);
    }
    widget->show();
    widget->ensurePolished();
    if (widget->layout()) {
        widget->layout()->activate();
    }
    // A few turns: what a scene does once it is shown (a choice made in an
    // open sheet) is laid out, and the sheet refitted.
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::processEvents();
    }
    // No control shows keyboard focus in the pictures.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
        QApplication::processEvents();
    }
    const bool light = appearance == WorkspaceAppearance::light;
    const QString where = scene.name + (light ? QStringLiteral(" (light): ") : QStringLiteral(" (dark): "));
    for (const auto& fault : screenshots::cutWrappedLabels(*widget) + screenshots::untitledSheets(*widget)) {
        faults << where + fault;
    }
    const QString file =
        output.filePath(scene.name + (light ? QStringLiteral("-light.png") : QStringLiteral("-dark.png")));
    if (!widget->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

int main(int argc, char** argv) {
    const QTemporaryDir screenFolder;
    useSceneScreen(screenFolder);
    ReportReaderCard::prepareApplication();
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: vellicor-screenshots <output folder> [--part=K/N] [scene...]\n");
        return 2;
    }
    const QDir output(arguments.first());
    if (!output.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    QStringList wanted = arguments.mid(1);
    const auto share = takeSceneShare(wanted);
    if (!share) {
        std::fprintf(stderr, "--part takes K/N with 1 <= K <= N\n");
        return 2;
    }

    int written = 0;
    QStringList faults;
    const auto scenes = allScenes();
    for (std::size_t index = 0; index < scenes.size(); ++index) {
        const auto& scene = scenes[index];
        if (static_cast<int>(index % static_cast<std::size_t>(share->parts)) != share->part ||
            (!wanted.isEmpty() && !wanted.contains(scene.name))) {
            continue;
        }
        for (const auto appearance : {WorkspaceAppearance::light, WorkspaceAppearance::dark}) {
            if (!drawScene(scene, appearance, output, faults)) {
                return 1;
            }
            ++written;
        }
    }
    if (written == 0) {
        std::fprintf(stderr, "no scene matched\n");
        return 1;
    }
    for (const auto& fault : faults) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
    }
    return faults.isEmpty() ? 0 : 1;
}
