#pragma once

#include <optional>

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace vellicor {

// What the state asks of the desktop. The shell implements it over Qt's
// desktop services and dialogs; tests answer with fakes. Main thread only.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Opens an http or https address in the default browser, or a local file
    // or folder in its application. Any other address is ignored. The
    // outcome is not reported: a folder that cannot be opened opens nothing.
    virtual void openURL(const QUrl& url) = 0;

    // Opens a stored file (a report or a cached PDF) in its application; a
    // blank path opens nothing.
    void openStoredFile(const QString& path) {
        if (!path.trimmed().isEmpty()) {
            openURL(QUrl::fromLocalFile(path));
        }
    }

    // Hands a web address to the browser. Only http and https leave the
    // program: an address taken from a report or a paper could otherwise
    // name a local file, a program or another scheme's handler.
    void openWebAddress(const QUrl& url) {
        const auto scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            openURL(url);
        }
    }

    // Shows the file or folder selected in the file manager.
    virtual void revealInFileManager(const QString& path) = 0;

    // Lets the user choose an existing folder (folders may be created in the
    // chooser); nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QString title) = 0;

    // Shows an alert with a title and a message and returns at once.
    virtual void showAlert(const QString& title, const QString& message) = 0;
};

} // namespace vellicor
