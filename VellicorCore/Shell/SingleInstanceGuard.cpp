#include "Shell/SingleInstanceGuard.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace vellicor {
namespace {

constexpr QByteArrayView showRequest = "show\n";
constexpr QByteArrayView showAnswer = "ok\n";
// A request is one short line; anything longer is not from our program.
constexpr qint64 maximumRequestBytes = 64;
// A connection that says nothing is dropped after this long.
constexpr int requestIdleMilliseconds = 5000;
// sun_path holds 108 bytes with its terminator.
constexpr qsizetype maximumSocketPathBytes = 100;

QString socketNameOf(const std::filesystem::path& directory) {
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(directory, error), error);
    if (error) {
        folder = directory;
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256)
            .toHex();
    return QStringLiteral("vellicor-%1.sock").arg(QString::fromLatin1(digest.left(16)));
}

bool fitsSocketAddress(const QString& path) {
    return !path.isEmpty() && path.toUtf8().size() <= maximumSocketPathBytes;
}

// The socket in the user's runtime folder (private to the user, mode 0700),
// when there is one and the path fits a socket address.
std::optional<QString> runtimeSocketPath(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime)) {
        return std::nullopt;
    }
    const QString path = QDir(runtime).filePath(name);
    return fitsSocketAddress(path) ? std::optional(path) : std::nullopt;
}

// Without a runtime folder the socket goes into a folder of the user's own:
// first one inside the application folder, then one in the cache folder
// (whose path may be short enough where the other is not). Never a shared
// temporary folder, where another user could take the name first.
std::vector<std::filesystem::path> privateSocketFolders(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> folders{directory / "run"};
    std::filesystem::path cache;
    if (const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
        !cacheHome.isEmpty() && QDir::isAbsolutePath(cacheHome)) {
        cache = cacheHome.toStdString();
    } else if (const QString home = qEnvironmentVariable("HOME");
               !home.isEmpty() && QDir::isAbsolutePath(home)) {
        cache = std::filesystem::path(home.toStdString()) / ".cache";
    }
    if (!cache.empty()) {
        folders.push_back(cache / "vellicor-run");
    }
    return folders;
}

// Makes the folder (mode 0700) or accepts an existing one only when it is a
// real folder (no symbolic link) owned by this user; its mode is narrowed to
// 0700. Anything else is someone else's and is left alone.
bool madePrivateSocketFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return false;
    }
    if ((status.st_mode & 07077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

// Requests from other users are refused, whatever the socket's mode allows.
bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == getuid();
}

void sleepForRetry(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path applicationDirectory, QObject* parent)
    : SingleInstanceGuard(std::move(applicationDirectory), Options{}, parent) {}

SingleInstanceGuard::SingleInstanceGuard(std::filesystem::path applicationDirectory, Options options,
                                         QObject* parent)
    : QObject(parent)
    , m_directory(std::move(applicationDirectory))
    , m_options(std::move(options))
    , m_serverName(runtimeSocketPath(socketNameOf(m_directory))
                       .value_or(QString::fromStdString((privateSocketFolders(m_directory).front() /
                                                         socketNameOf(m_directory).toStdString())
                                                            .string()))) {
    if (!m_options.pause) {
        m_options.pause = sleepForRetry;
    }
}

SingleInstanceGuard::~SingleInstanceGuard() {
    // Stop listening (which removes the socket) before another copy can
    // take the lock and put its own socket in place.
    if (m_server) {
        m_server->close();
    }
    if (m_lockDescriptor >= 0) {
        ::close(m_lockDescriptor);
    }
}

bool SingleInstanceGuard::isListening() const {
    return m_server && m_server->isListening();
}

SingleInstanceRole SingleInstanceGuard::claim() {
    std::error_code error;
    std::filesystem::create_directories(m_directory, error);
    if (error) {
        throw AppError::configuration("无法创建应用数据目录 " + m_directory.string() + "：" +
                                      error.message());
    }
    if (!runtimeSocketPath(socketNameOf(m_directory))) {
        m_serverName = privateSocketPath();
    }
    const auto lockPath = m_directory / "instance.lock";
    if (m_lockDescriptor < 0) {
        m_lockDescriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockDescriptor < 0) {
            throw AppError::configuration("无法打开运行锁文件 " + lockPath.string() + "：" +
                                          std::strerror(errno));
        }
    }
    for (int attempt = 0; attempt < std::max(1, m_options.connectAttempts); ++attempt) {
        if (attempt > 0) {
            m_options.pause(m_options.retryPause);
        }
        if (tryLock()) {
            listen();
            return SingleInstanceRole::primary;
        }
        if (const auto answered = askPrimaryToShow()) {
            return *answered ? SingleInstanceRole::secondaryNotified
                             : SingleInstanceRole::secondaryUnanswered;
        }
    }
    return SingleInstanceRole::secondaryUnanswered;
}

QString SingleInstanceGuard::privateSocketPath() const {
    const QString name = socketNameOf(m_directory);
    for (const auto& folder : privateSocketFolders(m_directory)) {
        const QString path = QString::fromStdString((folder / name.toStdString()).string());
        if (fitsSocketAddress(path) && madePrivateSocketFolder(folder)) {
            return path;
        }
    }
    // No private place: this copy runs alone, and a later one reports that
    // the first did not answer.
    return {};
}

bool SingleInstanceGuard::tryLock() {
    if (::flock(m_lockDescriptor, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    if (errno == EWOULDBLOCK || errno == EINTR) {
        return false;
    }
    throw AppError::configuration("无法锁定运行锁文件 " + (m_directory / "instance.lock").string() + "：" +
                                  std::strerror(errno));
}

void SingleInstanceGuard::listen() {
    if (m_serverName.isEmpty()) {
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket left at the name is a crashed copy's.
    QLocalServer::removeServer(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    // Without the socket this copy still runs alone; later copies then
    // report that it did not answer.
    m_server->listen(m_serverName);
}

std::optional<bool> SingleInstanceGuard::askPrimaryToShow() {
    if (m_serverName.isEmpty()) {
        return std::nullopt;
    }
    const QDeadlineTimer deadline(m_options.answerTimeout);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return std::nullopt;
    }
    socket.write(showRequest.data(), showRequest.size());
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= maximumRequestBytes) {
        if (socket.bytesAvailable() == 0 &&
            (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))) {
            break;
        }
        answer += socket.read(maximumRequestBytes + 1 - answer.size());
    }
    return answer.startsWith(showAnswer);
}

void SingleInstanceGuard::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(requestIdleMilliseconds, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) {
            readRequest(socket);
        }
    }
}

void SingleInstanceGuard::readRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        // Wait for the rest of the line, unless it is already too long.
        if (socket->bytesAvailable() > maximumRequestBytes) {
            socket->abort();
        }
        return;
    }
    const QByteArray request = socket->readLine(maximumRequestBytes + 1);
    if (request != showRequest) {
        socket->abort();
        return;
    }
    socket->write(showAnswer.data(), showAnswer.size());
    socket->flush();
    socket->disconnectFromServer();
    emit showRequested();
}

} // namespace vellicor
