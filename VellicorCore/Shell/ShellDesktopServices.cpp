/*
 * Carries out desktop requests through Qt. Web addresses and revealed folders both go through
 * openURL, where isOpenable is asked before the opener runs. Dialogs and alerts attach to the
 * parent set beforehand; it is held weakly, so a destroyed window counts as none.
 */
#include "Shell/ShellDesktopServices.h"

#include <utility>

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <qcoro/qcorosignal.h>

namespace vellicor {

ShellDesktopServices::ShellDesktopServices(Opener opener)
    : m_opener(std::move(opener)) {
    if (!m_opener) {
        m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
}

// A scheme such as mailto passes the first checks and fails at the last line, as does a file
// address without an absolute path.
bool ShellDesktopServices::isOpenable(const QUrl& url) {
    if (!url.isValid() || url.isRelative()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return !url.host().isEmpty();
    }
    return scheme == QLatin1String("file") && url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile());
}

void ShellDesktopServices::openURL(const QUrl& url) {
    if (isOpenable(url)) {
        m_opener(url);
    }
}

void ShellDesktopServices::revealInFileManager(const QString& path) {
    if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path)) {
        return;
    }
    // For /a/b/c.pdf this opens /a/b, for the folder /a/b the folder itself. A path that does not
    // exist is no directory, so its parent is taken.
    const QFileInfo info(path);
    // The desktop has no common way to select an item in its file manager
    // without D-Bus; the folder that holds it is the nearest thing.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    openURL(QUrl::fromLocalFile(folder));
}

QCoro::Task<std::optional<QString>> ShellDesktopServices::chooseFolder(QString title) {
    QPointer<QFileDialog> dialog = new QFileDialog(m_dialogParent, title);
    dialog->setObjectName(QStringLiteral("folderChooser"));
    // The dialog must outlive its closing, as the selection is read afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(m_dialogParent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<QString> chosen;
    // Null if the dialog was deleted during the wait; the answer is then empty, as after a cancel.
    if (dialog) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            chosen = dialog->selectedFiles().first();
        }
        // Put off to the event loop, since this may run inside the dialog's own signal.
        dialog->deleteLater();
    }
    co_return chosen;
}

void ShellDesktopServices::showAlert(const QString& title, const QString& message) {
    auto* alert = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, m_dialogParent);
    alert->setObjectName(QStringLiteral("desktopAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(m_dialogParent ? Qt::WindowModal : Qt::NonModal);
    alert->show();
}

} // namespace vellicor
