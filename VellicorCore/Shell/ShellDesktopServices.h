#pragma once

#include "State/DesktopServices.h"

#include <functional>

#include <QPointer>
#include <QUrl>

class QWidget;

namespace vellicor {

// The state's desktop, over Qt: addresses and files open in the user's
// applications, folders are chosen in a file dialog, alerts are message
// boxes. Nothing waits in a nested event loop: the chooser is awaited and
// alerts return at once. GUI thread only.
class ShellDesktopServices final : public DesktopServices {
public:
    // How an accepted address reaches the desktop; tests record instead.
    using Opener = std::function<void(const QUrl&)>;

    // `opener` defaults to QDesktopServices::openUrl.
    explicit ShellDesktopServices(Opener opener = {});

    // The window dialogs and alerts belong to (none: free-standing).
    void setDialogParent(QWidget* parent) { m_dialogParent = parent; }

    // Only http and https addresses with a host, and local files, are
    // handed on; everything else (other schemes, relative addresses) is
    // ignored.
    void openURL(const QUrl& url) override;
    // Opens the folder that holds `path` (the file itself for a folder);
    // a blank or relative path opens nothing.
    void revealInFileManager(const QString& path) override;
    QCoro::Task<std::optional<QString>> chooseFolder(QString title) override;
    void showAlert(const QString& title, const QString& message) override;

    // Whether openURL hands `url` on.
    static bool isOpenable(const QUrl& url);

private:
    Opener m_opener;
    QPointer<QWidget> m_dialogParent;
};

} // namespace vellicor
