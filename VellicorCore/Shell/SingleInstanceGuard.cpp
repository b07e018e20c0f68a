#include "Shell/SingleInstanceGuard.h"

#include "Platform/AppError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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

QString socketPathOf(const std::filesystem::path& directory) {
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(directory, error), error);
    if (error) {
        folder = directory;
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256)
            .toHex();
    const QString name = QStringLiteral("vellicor-%1.sock").arg(QString::fromLatin1(digest.left(16)));
    // The user's runtime folder is private to the user (mode 0700).
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString path = QDir(runtime).filePath(name);
        if (path.toUtf8().size() <= maximumSocketPathBytes) {
            return path;
        }
    }
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vellicor-%1-%2").arg(getuid()).arg(name));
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
    , m_serverName(socketPathOf(m_directory)) {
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
