#pragma once

#include "Shell/SingleInstanceRole.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace vellicor {

// Keeps one running copy of the program per application folder. The first
// copy takes an exclusive lock on "instance.lock" in the folder (released
// by the system when the process ends, however it ends) and listens on a
// local socket private to the user; a later copy finds the lock taken, asks
// the first over that socket to show its window, and should then exit.
// Lives on the thread that created it (the GUI thread), whose event loop
// serves the requests of later copies.
class SingleInstanceGuard : public QObject {
    Q_OBJECT

public:
    struct Options {
        // How long a later copy waits for the first to confirm.
        std::chrono::milliseconds answerTimeout{3000};
        // Tries to reach the first copy (it may be between taking the lock
        // and listening); each retry first tries the lock again.
        int connectAttempts = 20;
        std::chrono::milliseconds retryPause{100};
        std::function<void(std::chrono::milliseconds)> pause;
    };

    explicit SingleInstanceGuard(std::filesystem::path applicationDirectory, QObject* parent = nullptr);
    SingleInstanceGuard(std::filesystem::path applicationDirectory, Options options,
                        QObject* parent = nullptr);
    // Stops listening, then releases the lock.
    ~SingleInstanceGuard() override;

    // Takes the lock or asks the copy that holds it to show its window.
    // Blocks for at most about `answerTimeout` plus the retries; call once,
    // before the application state is built. Throws `AppError` (configuration)
    // when the folder or the lock file cannot be created or locked.
    SingleInstanceRole claim();

    // The socket's path, named after the folder: in $XDG_RUNTIME_DIR, else in
    // a folder of the user's own ("run" in the application folder, else
    // "vellicor-run" in the cache folder) that `claim` makes 0700 and checks
    // to be the user's; empty when neither can be had.
    const QString& serverName() const { return m_serverName; }
    // True while a primary copy accepts show requests.
    bool isListening() const;

signals:
    // A later copy asked this one to show its window.
    void showRequested();

private:
    QString privateSocketPath() const;
    bool tryLock();
    void listen();
    // Nothing when no copy listens; else whether it confirmed.
    std::optional<bool> askPrimaryToShow();
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    std::filesystem::path m_directory;
    Options m_options;
    QString m_serverName;
    int m_lockDescriptor = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace vellicor
