#include "Shell/SingleInstanceGuard.h"

#include "Platform/AppError.h"
#include "SingleInstanceProbe.h"
#include "Support/TemporaryDirectory.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vellicor {
namespace {

// Starting a process on a loaded machine can take seconds; a hang still
// ends well inside the test's two minutes.
constexpr int guardWaitMilliseconds = 45000;

// A second copy of the program: this test binary in its probe mode.
std::unique_ptr<QProcess> startProbe(const std::filesystem::path& folder, const char* mode) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments({QString::fromUtf8(test::singleInstanceProbeArgument.data()),
                           QString::fromStdString(folder.string()), QString::fromUtf8(mode)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    return process;
}

// Runs this thread's event loop (the first copy serves requests on it)
// until the probe has ended; answers its exit code, -1 when it never ended.
int exitCodeOf(QProcess& process) {
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, guardWaitMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

SingleInstanceGuard::Options singleAttempt() {
    SingleInstanceGuard::Options options;
    options.connectAttempts = 1;
    options.answerTimeout = std::chrono::milliseconds(2000);
    options.pause = [](std::chrono::milliseconds) { FAIL() << "a single attempt never pauses"; };
    return options;
}

class SingleInstanceGuardTest : public test::SandboxTest {
protected:
    std::filesystem::path folder() const { return sandbox() / "Vellicor"; }
};

TEST_F(SingleInstanceGuardTest, SecondCopyAsksTheFirstToShowItsWindowAndExits) {
    SingleInstanceGuard first(folder());
    ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
    EXPECT_TRUE(first.isListening());
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    auto second = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
    EXPECT_EQ(shown.count(), 1);
    // The socket lives in the user's private runtime folder.
    EXPECT_TRUE(first.serverName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    // A third launch is answered the same way.
    auto third = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*third), test::probeExitNotified);
    EXPECT_EQ(shown.count(), 2);
}

TEST_F(SingleInstanceGuardTest, LaterCopyReachesAFirstCopyInAnotherProcess) {
    auto first = startProbe(folder(), "serve");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->canReadLine(); }, guardWaitMilliseconds));
    ASSERT_EQ(first->readLine().trimmed(), "listening");

    SingleInstanceGuard::Options patient;
    patient.answerTimeout = std::chrono::seconds(30);
    SingleInstanceGuard second(folder(), patient);
    EXPECT_EQ(second.claim(), SingleInstanceRole::secondaryNotified);
    EXPECT_FALSE(second.isListening());
    // The first copy heard the request and ended its wait because of it.
    EXPECT_EQ(exitCodeOf(*first), 0);
}

TEST_F(SingleInstanceGuardTest, LockIsReleasedWhenTheFirstCopyEnds) {
    {
        SingleInstanceGuard first(folder());
        ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
    }
    SingleInstanceGuard next(folder(), singleAttempt());
    EXPECT_EQ(next.claim(), SingleInstanceRole::primary);
    EXPECT_TRUE(next.isListening());
    EXPECT_TRUE(std::filesystem::exists(folder() / "instance.lock"));
}

TEST_F(SingleInstanceGuardTest, SocketLeftByACrashedCopyIsReplaced) {
    SingleInstanceGuard guard(folder(), singleAttempt());
    // A crashed copy leaves its socket file behind; nobody listens on it. It
    // had made the socket's folder, which without XDG_RUNTIME_DIR is a
    // folder of the program's own that does not exist before a first claim.
    const QByteArray path = guard.serverName().toUtf8();
    const auto socketFolder = std::filesystem::path(path.toStdString()).parent_path();
    if (std::filesystem::create_directories(socketFolder)) {
        std::filesystem::permissions(socketFolder, std::filesystem::perms::owner_all);
    }
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(QFileInfo::exists(guard.serverName()));

    EXPECT_EQ(guard.claim(), SingleInstanceRole::primary);
    EXPECT_TRUE(guard.isListening());
    auto second = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
}

TEST_F(SingleInstanceGuardTest, FirstCopyThatDoesNotListenLeavesTheSecondUnanswered) {
    // The lock is held by something that never answers (a hung first copy).
    std::filesystem::create_directories(folder());
    const int holder = ::open((folder() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    SingleInstanceGuard second(folder(), singleAttempt());
    EXPECT_EQ(second.claim(), SingleInstanceRole::secondaryUnanswered);
    EXPECT_FALSE(second.isListening());

    // Once the holder is gone, the next try takes the lock.
    ::close(holder);
    EXPECT_EQ(second.claim(), SingleInstanceRole::primary);
}

TEST_F(SingleInstanceGuardTest, RequestsOtherThanShowAreDroppedUnheard) {
    SingleInstanceGuard first(folder());
    ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
    QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);

    const QByteArray hostile[] = {
        "open /etc/passwd\n",
        "SHOW\n",
        "show",                // no end of line, then the peer leaves
        QByteArray(4096, 'x'), // far longer than any request
        QByteArray("\xff\xfe\n", 3),
    };
    for (const auto& request : hostile) {
        SCOPED_TRACE(request.left(20).toStdString());
        QLocalSocket client;
        client.connectToServer(first.serverName());
        ASSERT_TRUE(client.waitForConnected(guardWaitMilliseconds));
        client.write(request);
        client.flush();
        if (!request.endsWith('\n') && request.size() < 64) {
            client.disconnectFromServer();
        }
        // The first copy hangs up on every one of them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; },
                                    guardWaitMilliseconds));
        EXPECT_FALSE(client.readAll().contains("ok"));
    }
    EXPECT_EQ(shown.count(), 0);

    // It still serves a real request afterwards.
    auto second = startProbe(folder(), "claim");
    EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(SingleInstanceGuardTest, FolderThatCannotBeCreatedIsAConfigurationError) {
    // A file stands where the application folder should be.
    std::ofstream(sandbox() / "occupied") << "not a folder";
    SingleInstanceGuard guard(sandbox() / "occupied" / "Vellicor", singleAttempt());
    try {
        guard.claim();
        FAIL() << "claim succeeded without a folder";
    } catch (const AppError& error) {
        EXPECT_EQ(error.kind(), AppError::Kind::configuration);
        EXPECT_NE(error.message().find("无法创建应用数据目录"), std::string::npos) << error.message();
    }
}

// Sets environment variables for one test (and the probes it starts).
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, std::optional<QByteArray> value)
        : m_name(name) {
        if (qEnvironmentVariableIsSet(name)) {
            m_previous = qgetenv(name);
        }
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~EnvironmentOverride() { m_previous ? qputenv(m_name, *m_previous) : qunsetenv(m_name); }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

QByteArray localBytes(const std::filesystem::path& path) {
    return QByteArray::fromStdString(path.string());
}

// Without XDG_RUNTIME_DIR the socket was put at a predictable name in the
// shared temporary folder, where another local user could listen first and
// receive the program's requests. Now it lives in a folder of the user's own,
// and a folder planted where that one belongs (a symbolic link to a shared
// folder, a folder of another user) is passed over, never used.
TEST_F(SingleInstanceGuardTest, WithoutARuntimeFolderTheSocketStaysInAFolderOfTheUsersOwn) {
    enum class Planted { nothing, symlinkedRunFolder, foreignRunFolder, foreignRunAndCacheFolders };
    enum class Expected { runFolder, cacheFolder, noSocket };
    struct Row {
        Planted planted;
        Expected expected;
    };
    constexpr std::array rows{Row{Planted::nothing, Expected::runFolder},
                              Row{Planted::symlinkedRunFolder, Expected::cacheFolder},
                              Row{Planted::foreignRunFolder, Expected::cacheFolder},
                              Row{Planted::foreignRunAndCacheFolders, Expected::noSocket}};
    constexpr uid_t otherUser = 65534;

    const auto shared = sandbox() / "tmp";
    std::filesystem::create_directories(shared);
    std::filesystem::permissions(shared, std::filesystem::perms(01777));
    const EnvironmentOverride noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const EnvironmentOverride temporary("TMPDIR", localBytes(shared));

    int rowIndex = 0;
    for (const auto& row : rows) {
        const auto base = sandbox() / ("row" + std::to_string(rowIndex++));
        SCOPED_TRACE(base.string());
        const auto application = base / "Vellicor";
        const auto cache = base / "cache";
        const EnvironmentOverride cacheHome("XDG_CACHE_HOME", localBytes(cache));
        std::filesystem::create_directories(application);
        std::filesystem::create_directories(cache);

        // Another user listens at the name the program used to take.
        const QByteArray digest =
            QCryptographicHash::hash(localBytes(std::filesystem::weakly_canonical(application)),
                                     QCryptographicHash::Sha256)
                .toHex();
        QLocalServer squatter;
        squatter.setSocketOptions(QLocalServer::WorldAccessOption);
        ASSERT_TRUE(squatter.listen(QDir(QString::fromStdString(shared.string()))
                                        .filePath(QStringLiteral("vellicor-%1-vellicor-%2.sock")
                                                      .arg(getuid())
                                                      .arg(QString::fromLatin1(digest.left(16))))));

        const auto hostile = base / "hostile";
        std::filesystem::create_directories(hostile);
        std::filesystem::permissions(hostile, std::filesystem::perms(0777));
        bool planted = true;
        if (row.planted == Planted::symlinkedRunFolder) {
            std::filesystem::create_directory_symlink(hostile, application / "run");
        }
        for (const auto& foreign : {application / "run", cache / "vellicor-run"}) {
            const bool wanted =
                (row.planted == Planted::foreignRunFolder && foreign == application / "run") ||
                row.planted == Planted::foreignRunAndCacheFolders;
            if (wanted) {
                std::filesystem::create_directories(foreign);
                std::filesystem::permissions(foreign, std::filesystem::perms(0777));
                planted = planted && ::chown(foreign.c_str(), otherUser, otherUser) == 0;
            }
        }
        if (!planted) {
            // Only the superuser can give a folder away; the other rows still ran.
            continue;
        }

        SingleInstanceGuard first(application, singleAttempt());
        ASSERT_EQ(first.claim(), SingleInstanceRole::primary);
        EXPECT_FALSE(first.serverName().startsWith(QString::fromStdString(shared.string())));
        EXPECT_TRUE(std::filesystem::is_empty(hostile));
        if (row.expected == Expected::noSocket) {
            EXPECT_TRUE(first.serverName().isEmpty()) << first.serverName().toStdString();
            EXPECT_FALSE(first.isListening());
            continue;
        }
        const auto folder = std::filesystem::path(first.serverName().toStdString()).parent_path();
        EXPECT_EQ(folder, row.expected == Expected::runFolder ? application / "run" : cache / "vellicor-run");
        struct stat status {};
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        ASSERT_TRUE(first.isListening());

        QSignalSpy shown(&first, &SingleInstanceGuard::showRequested);
        auto second = startProbe(application, "claim");
        EXPECT_EQ(exitCodeOf(*second), test::probeExitNotified);
        EXPECT_EQ(shown.count(), 1);
        EXPECT_FALSE(squatter.hasPendingConnections());
    }
}

} // namespace
} // namespace vellicor
