/*
 * Builds the window around its content and carries its frame from run to run as one byte array in
 * the settings. The constructor reads the array; saveFrame writes it whenever the window is hidden
 * or closed, so a later run opens where this one was left.
 */
#include "Shell/MainWindow.h"

#include "Shell/AppShellController.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QHideEvent>
#include <QSettings>

namespace vellicor {
namespace {

QString mainWindowFrameKey() {
    return QString::fromLatin1(AppShellController::mainWindowAutosaveName) + QStringLiteral("/geometry");
}

} // namespace

MainWindow::MainWindow(QWidget* content, QSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings) {
    setObjectName(QString::fromLatin1(AppShellController::mainWindowAutosaveName));
    setWindowTitle(QString::fromLatin1(AppShellController::productName));
    setMinimumSize(minimumWindowSize);
    setCentralWidget(content);
    // Set before the restore, so a missing or unreadable frame leaves this size.
    resize(defaultSize);
    // A kept frame smaller than the minimum (or garbage) is corrected by
    // the minimum size; a frame off every screen is moved back by Qt.
    const QByteArray kept = m_settings.value(mainWindowFrameKey()).toByteArray();
    if (!kept.isEmpty() && restoreGeometry(kept) &&
        (width() < minimumWindowSize.width() || height() < minimumWindowSize.height())) {
        // With 900x800 restored, this gives 1120x800: the short side grows, the other stays.
        resize(size().expandedTo(minimumWindowSize));
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::saveFrame() {
    m_settings.setValue(mainWindowFrameKey(), saveGeometry());
}

void MainWindow::hideEvent(QHideEvent* event) {
    saveFrame();
    QMainWindow::hideEvent(event);
    if (!event->spontaneous()) {
        emit hidden();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
}

} // namespace vellicor
